#!/usr/bin/env bash
# Checks an installed Blotterwhimsey: BW_INSTALL_ROOT is the directory that stands for
# the installation prefix (it holds bin/ and share/); BW_DEB, when set, is the Debian
# package that the tree was extracted from.
# Usage: installed_files.sh VERSION BINDIR DATADIR MANDIR DOCDIR HARDENED
# (the directories relative to the prefix; HARDENED: ON when the build has Debian's
# hardening flags)
set -uo pipefail
if [ -z "${BW_INSTALL_ROOT:-}" ]; then
  echo "BW_INSTALL_ROOT is not set: nothing installed to check"
  exit 77
fi
version="$1" bindir="$2" datadir="$3" mandir="$4" docdir="$5" hardened="$6"
source="$(cd "$(dirname "$0")/.." && pwd)"
root="$BW_INSTALL_ROOT"
failures=0
check() { # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

program="$root/$bindir/blotterwhimsey"
desktop="$root/$datadir/applications/blotterwhimsey.desktop"
icon="$root/$datadir/icons/hicolor/128x128/apps/blotterwhimsey.png"
manual="$root/$mandir/man1/blotterwhimsey.1.gz"
changelog="$root/$docdir/changelog.gz"
copyright="$root/$docdir/copyright"

check "the program is installed and executable" test -x "$program"
check "every library the program needs is found" \
  bash -c '! ldd "$1" | grep -q "not found"' _ "$program"
if [ "$hardened" = ON ]; then
  check "the program's relocations are read-only once it runs (relro, bindnow)" \
    bash -c 'readelf -lW "$1" | grep -q GNU_RELRO && readelf -dW "$1" | grep -qE "BIND_NOW|FLAGS_1.* NOW"' \
    _ "$program"
  check "the program has a stack protector and checked C library calls" \
    bash -c 's="$(readelf --dyn-syms -W "$1")"; grep -q __stack_chk_fail <<<"$s" && grep -qE "__[a-z]+_chk" <<<"$s"' \
    _ "$program"
fi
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

# Compressed with gzip -9n: no file name and no time in the header (the same bytes from
# every build), maximum compression.
reproducible_gzip() {
  gzip -t "$1" && [ "$(od -An -tx1 -N9 "$1" | tr -d ' \n')" = 1f8b080000000000""02 ]
}

check "the manual page is installed, gzipped reproducibly" reproducible_gzip "$manual"
# What the program says without a display is what its manual page says it says (the
# reason after "Cannot open the window:" varies).
messages_documented() {
  local err line key
  err="$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$program" 2>&1 >/dev/null)"
  [ -n "$err" ] || return 1
  while IFS= read -r line; do
    key="$line"
    [[ "$line" == *"Cannot open the window: "* ]] && key="${line%%Cannot open the window: *}Cannot open the window:"
    zcat "$manual" | grep -qF -- "$key" || { echo "not in the manual page: $key"; return 1; }
  done <<<"$err"
}
check "the manual page quotes the program's messages" messages_documented
check "the manual page renders without warnings" \
  bash -c '[ -z "$(zcat "$1" | groff -man -ww -z 2>&1)" ]' _ "$manual"
for section in "EXIT STATUS" "KEYS" "F12"; do
  check "the manual page covers $section" bash -c 'zcat "$1" | grep -q "$2"' _ "$manual" "$section"
done

for doc in README.md CHANGELOG.md; do
  check "$doc is installed" test -f "$root/$docdir/$doc"
done
check "the changelog has this version" grep -q "^## $version " "$root/$docdir/CHANGELOG.md"

# The Debian changelog: this version newest, with a maintainer and a date that dpkg reads.
debian_changelog() {
  local fields text
  reproducible_gzip "$changelog" || return 1
  text="$(mktemp)" # dpkg-parsechangelog reads a file, not a pipe
  zcat "$changelog" >"$text"
  fields="$(dpkg-parsechangelog -l "$text" 2>&1)"
  local status=$?
  rm -f "$text"
  [ "$status" -eq 0 ] || { echo "$fields"; return 1; }
  grep -qx "Version: $version" <<<"$fields" && grep -qE '^Maintainer: .+ <[^ ]+@[^ ]+>$' <<<"$fields" &&
    grep -qE '^Date: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} ' <<<"$fields" ||
    { echo "$fields" | head -n 8; return 1; }
}
check "changelog.gz is a Debian changelog whose newest entry is $version" debian_changelog

# The machine-readable copyright file carries LICENSE's holder and text.
copyright_file() {
  local holder
  head -n1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    { echo "no copyright-format 1.0 header"; return 1; }
  holder="$(sed -n 's/^Copyright (c) //p' "$source/LICENSE" | head -n1)"
  grep -qxF "Copyright: $holder" "$copyright" || { echo "no 'Copyright: $holder'"; return 1; }
  diff <(sed -n '/^Permission/,$p' "$source/LICENSE") \
       <(sed -n '/^License: /,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//')
}
check "the copyright file is machine-readable and holds LICENSE's text" copyright_file

if [ -z "${BW_DEB:-}" ]; then
  check "LICENSE is installed" test -f "$root/$docdir/LICENSE"
else
  check "the package carries the licence once, in the copyright file" \
    test ! -e "$root/$docdir/LICENSE"
  check "the package's program is stripped" \
    bash -c '! readelf -SW "$1" | grep -qE " \.(symtab|comment|debug_[a-z]+) "' _ "$program"
  lintian_clean() {
    local out status
    out="$(lintian -I -E --pedantic --fail-on error,warning "$BW_DEB" 2>&1)"
    status=$?
    # As root lintian says that it prefers not to run as root; that line is no finding.
    out="$(grep -v '^running with root privileges is not recommended!$' <<<"$out")"
    [ -z "$out" ] || echo "$out"
    [ "$status" -eq 0 ] && [ -z "$out" ]
  }
  check "lintian -I -E --pedantic finds nothing in the package" lintian_clean
  check "the package is version $version" \
    test "$(dpkg-deb -f "$BW_DEB" Version)" = "$version"
  check "the package depends on SDL2, the banner's font and the font libraries" \
    bash -c 'd="$(dpkg-deb -f "$1" Depends)"; [[ "$d" == *libsdl2* && "$d" == *fonts-liberation2* &&
                                               "$d" == *libfreetype6* && "$d" == *libfontconfig1* ]]' \
    _ "$BW_DEB"
  check "the package recommends GTK 3 and CUPS, for the window menu's Save dialog and printing" \
    bash -c 'r="$(dpkg-deb -f "$1" Recommends)"; [[ "$r" == *libgtk-3-0* && "$r" == *libcups2* ]]' \
    _ "$BW_DEB"
fi

[ "$failures" -eq 0 ]
