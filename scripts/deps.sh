#!/usr/bin/env bash
# Installs the Debian packages that a build needs, only those that are missing.
# Usage: scripts/deps.sh GROUP...   (groups: run, test, bench, screenshot, windows, web,
# nodejs, npm)
# BW_NO_DEPS=1 skips it, for a system whose packages were installed by hand (see the
# README's "Building"). Without apt-get and dpkg, or without root and sudo, it
# names the missing packages and fails.
set -euo pipefail

if [ "${BW_NO_DEPS:-0}" = 1 ]; then
  exit 0
fi

packages=()
for group in "$@"; do
  case "$group" in
    run) packages+=(cmake make g++ pkg-config libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2) ;;
    test) packages+=(googletest libgtest-dev xvfb xdotool xfonts-base clang valgrind dpkg-dev desktop-file-utils groff-base lintian binutils fonts-dejavu-core fonts-dejavu-extra openbox cups printer-driver-cups-pdf poppler-utils libgtk-3-0) ;;
    bench) packages+=(libbenchmark-dev libcairo2-dev libsdl2-gfx-dev libxtst-dev libxdamage-dev libx11-dev xvfb xdotool python3) ;;
    screenshot) packages+=(xvfb xdotool imagemagick) ;;
    windows) packages+=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 googletest xvfb xdotool imagemagick) ;;
    web) packages+=(emscripten chromium googletest cmake make poppler-utils) ;;
    nodejs) packages+=(nodejs) ;;
    npm) packages+=(npm) ;;
    *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

by_hand() { # why, packages...
  local why="$1"; shift
  {
    echo "deps.sh: $why."
    echo "  Needed (Debian names): $*"
    echo "  Install them (or your system's equivalents) and build by hand as the README's"
    echo "  \"Building\" shows; then BW_NO_DEPS=1 skips this check."
  } >&2
  exit 1
}

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  by_hand "this system has no apt-get and dpkg to check and install packages with" \
    "${packages[@]}"
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || by_hand "packages are missing, and installing them needs root or sudo" \
    "${missing[@]}"
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
# Waits for another installation that holds the package lock, rather than failing.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -o DPkg::Lock::Timeout=600 -y -qq \
  --no-install-recommends "${missing[@]}"
# Font packages installed in one go can leave fontconfig's cache without some of them
# (seen with fonts-dejavu after a large install): rebuild it so the new faces are found.
if command -v fc-cache >/dev/null; then
  "${sudo[@]}" fc-cache -f >/dev/null 2>&1 || true
fi
