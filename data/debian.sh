#!/bin/sh
# Makes the files that Debian wants in a package's documentation, each written in full
# before it takes its name (nothing is left at OUTPUT when a step fails):
#   debian.sh changelog CHANGELOG.md OUTPUT PACKAGE VERSION MAINTAINER
#       the native package's changelog from CHANGELOG.md (debian_changelog.awk), gzipped
#   debian.sh copyright LICENSE OUTPUT PACKAGE CONTACT
#       the machine-readable copyright file from LICENSE (debian_copyright.awk)
#   debian.sh gzip INPUT OUTPUT
#       INPUT compressed as Debian wants: gzip -9n, with no file name or time stamp, so
#       that the same input gives the same bytes (the manual page)
set -eu
here="$(dirname "$0")"
what="$1" in="$2" out="$3"
shift 3
trap 'rm -f "$out.part" "$out.txt"' EXIT
case "$what" in
  changelog)
    awk -v package="$1" -v version="$2" -v maintainer="$3" -f "$here/debian_changelog.awk" \
      "$in" >"$out.txt"
    gzip -9n -c "$out.txt" >"$out.part"
    ;;
  copyright)
    awk -v package="$1" -v contact="$2" -f "$here/debian_copyright.awk" "$in" >"$out.part"
    ;;
  gzip)
    gzip -9n -c "$in" >"$out.part"
    ;;
  *)
    echo "debian.sh: unknown file kind '$what'" >&2
    exit 2
    ;;
esac
mv "$out.part" "$out"
