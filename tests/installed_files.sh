#!/usr/bin/env bash
# Checks an installed Blotterwhimsey: BW_INSTALL_ROOT is the directory that stands for
# the installation prefix (it holds bin/ and share/); BW_DEB, when set, is the Debian
# package that the tree was extracted from.
# Usage: installed_files.sh VERSION BINDIR DATADIR MANDIR DOCDIR (relative to the prefix)
set -uo pipefail
if [ -z "${BW_INSTALL_ROOT:-}" ]; then
  echo "BW_INSTALL_ROOT is not set: nothing installed to check"
  exit 77
fi
version="$1" bindir="$2" datadir="$3" mandir="$4" docdir="$5"
root="$BW_INSTALL_ROOT"
failures=0
check() { # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

program="$root/$bindir/blotterwhimsey"
desktop="$root/$datadir/applications/blotterwhimsey.desktop"
icon="$root/$datadir/icons/hicolor/128x128/apps/blotterwhimsey.png"
manual="$root/$mandir/man1/blotterwhimsey.1"

check "the program is installed and executable" test -x "$program"
check "every library the program needs is found" \
  bash -c '! ldd "$1" | grep -q "not found"' _ "$program"
# Without a display the program says so and ends with status 1.
no_display() {
  local err status
  err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" 2>&1 >/dev/null)"
  status=$?
  [ "$status" -eq 1 ] && [[ "$err" == *"Cannot open the window"* ]]
}
check "without a display it reports it and ends with status 1" no_display

check "the desktop entry is installed" test -f "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" desktop-file-validate "$desktop"
fi
check "the desktop entry starts the program" \
  grep -qx 'Exec=blotterwhimsey' "$desktop"
check "the desktop entry names the icon" grep -qx 'Icon=blotterwhimsey' "$desktop"

png_header() { # the PNG signature and a 128x128 IHDR
  [ "$(od -An -tx1 -N24 "$icon" | tr -d ' \n')" = \
    "89504e470d0a1a0a0000000d4948445200000080""00000080" ]
}
check "the icon is a 128x128 PNG" png_header

check "the manual page is installed" test -f "$manual"
# What the program says without a display is what its manual page says it says (the
# reason after "Cannot open the window:" varies).
messages_documented() {
  local err line key
  err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" 2>&1 >/dev/null)"
  [ -n "$err" ] || return 1
  while IFS= read -r line; do
    key="$line"
    [[ "$line" == *"Cannot open the window: "* ]] && key="${line%%Cannot open the window: *}Cannot open the window:"
    grep -qF -- "$key" "$manual" || { echo "not in the manual page: $key"; return 1; }
  done <<<"$err"
}
check "the manual page quotes the program's messages" messages_documented
check "the manual page renders without warnings" \
  bash -c '[ -z "$(groff -man -ww -z "$1" 2>&1)" ]' _ "$manual"
for section in "EXIT STATUS" "KEYS" "F12"; do
  check "the manual page covers $section" grep -q "$section" "$manual"
done

for doc in README.md LICENSE CHANGELOG.md; do
  check "$doc is installed" test -f "$root/$docdir/$doc"
done
check "the changelog has this version" grep -q "^## $version " "$root/$docdir/CHANGELOG.md"

if [ -n "${BW_DEB:-}" ]; then
  check "the package is version $version" \
    test "$(dpkg-deb -f "$BW_DEB" Version)" = "$version"
  check "the package depends on SDL2 and the banner's font" \
    bash -c 'd="$(dpkg-deb -f "$1" Depends)"; [[ "$d" == *libsdl2* && "$d" == *fonts-liberation2* ]]' \
    _ "$BW_DEB"
fi

[ "$failures" -eq 0 ]
