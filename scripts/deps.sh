#!/usr/bin/env bash
# Installs the Debian packages that a build needs, only those that are missing.
# Usage: scripts/deps.sh GROUP...   (groups: run, test, bench, screenshot, windows)
set -euo pipefail

packages=()
for group in "$@"; do
  case "$group" in
    run) packages+=(cmake make g++ pkg-config libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev fonts-liberation2) ;;
    test) packages+=(googletest libgtest-dev xvfb xdotool clang valgrind fonts-dejavu-core fonts-dejavu-extra) ;;
    bench) packages+=(libbenchmark-dev libcairo2-dev libsdl2-gfx-dev libxtst-dev libxdamage-dev libx11-dev xvfb xdotool python3) ;;
    screenshot) packages+=(xvfb xdotool imagemagick) ;;
    windows) packages+=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 googletest xvfb xdotool imagemagick) ;;
    *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
