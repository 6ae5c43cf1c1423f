#!/usr/bin/env bash
# The files that data/debian.sh makes for the Debian package: the changelog from
# CHANGELOG.md, the copyright file from LICENSE and the gzipped manual page; what dpkg
# reads from them, and what happens to input they cannot take.
# Usage: debian_files_test.sh SOURCE_DIR VERSION
set -uo pipefail
source_dir="$1" version="$2"
debian="$source_dir/data/debian.sh"
maintainer="Ann Example <ann@example.org>"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { # description, command...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

reproducible_gzip() { # no name, no time stamp, maximum compression
  gzip -t "$1" && [ "$(od -An -tx1 -N9 "$1" | tr -d ' \n')" = 1f8b080000000000""02 ]
}
lines_fit() { # every line at most 80 characters
  ! awk 'length($0) > 80 { print FILENAME ":" FNR ": " length($0) " characters"; bad = 1 }
         END { exit !bad }' "$1"
}
changelog() { # CHANGELOG.md text, version -> $work/changelog.gz and $work/changelog
  printf '%s' "$1" >"$work/CHANGELOG.md"
  rm -f "$work/changelog.gz" "$work/changelog"
  sh "$debian" changelog "$work/CHANGELOG.md" "$work/changelog.gz" blotterwhimsey "$2" \
    "$maintainer" 2>"$work/stderr" || return 1
  zcat "$work/changelog.gz" >"$work/changelog"
}

# --- The project's own files ---

project_changelog() {
  sh "$debian" changelog "$source_dir/CHANGELOG.md" "$work/a.gz" blotterwhimsey "$version" \
    "$maintainer" &&
    sh "$debian" changelog "$source_dir/CHANGELOG.md" "$work/b.gz" blotterwhimsey "$version" \
      "$maintainer" || return 1
  cmp -s "$work/a.gz" "$work/b.gz" || { echo "two runs gave different bytes"; return 1; }
  reproducible_gzip "$work/a.gz" || return 1
  zcat "$work/a.gz" >"$work/a"
  lines_fit "$work/a" || return 1
  [ "$(dpkg-parsechangelog -l "$work/a" -S Version)" = "$version" ] &&
    [ "$(dpkg-parsechangelog -l "$work/a" -S Maintainer)" = "$maintainer" ]
}
check "CHANGELOG.md gives the same reproducible changelog twice, newest entry $version" \
  project_changelog

project_copyright() {
  sh "$debian" copyright "$source_dir/LICENSE" "$work/copyright" blotterwhimsey "$maintainer" ||
    return 1
  lines_fit "$work/copyright" || return 1
  grep -qx 'Files: \*' "$work/copyright" && grep -qx 'License: Expat' "$work/copyright" &&
    grep -qx "Upstream-Contact: $maintainer" "$work/copyright" &&
    # The text's paragraphs are parted by " ." lines, and the text ends the file.
    [ "$(grep -cx ' \.' "$work/copyright")" -eq "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE" | grep -cx '')" ] &&
    [ "$(tail -n1 "$work/copyright")" = " $(grep -v '^$' "$source_dir/LICENSE" | tail -n1)" ]
}
check "LICENSE gives a copyright file with the Expat licence's text" project_copyright

manual_page() {
  sh "$debian" gzip "$source_dir/data/blotterwhimsey.1" "$work/m.1.gz" &&
    reproducible_gzip "$work/m.1.gz" && zcat "$work/m.1.gz" | cmp -s - "$source_dir/data/blotterwhimsey.1"
}
check "the manual page is gzipped reproducibly and unchanged" manual_page

# --- Changelogs that convert ---

entries() { # FIELD: that field of every entry, one a line, as dpkg reads them
  dpkg-parsechangelog -l "$work/changelog" --format rfc822 --all | sed -n "s/^$1: //p"
}
dates() { # the entries' dates are these days, with the weekdays date(1) gives them
  local expected="" day
  for day in "$@"; do expected+="$(date -u -R -d "$day 00:00:00 UTC")"$'\n'; done
  [ "$(entries Date)"$'\n' = "$expected" ] || { echo "dates: $(entries Date | paste -sd'|')"; return 1; }
}
two_entries() {
  changelog $'# Changelog\n\nPreamble.\n\n## 2.1.0 - 2027-03-01\n\nA paragraph\nover two lines.\n\n### Fixed\n- `b` item one\n  continued\n- item two\n\n## 2.0.0 - 2024-02-29\n- plain item\n' 2.1.0 || return 1
  [ "$(entries Version | paste -sd' ')" = "2.1.0 2.0.0" ] &&
    dates 2027-03-01 2024-02-29 &&
    grep -qx '  \* A paragraph over two lines\.' "$work/changelog" &&
    grep -qx '  \* Fixed:' "$work/changelog" && grep -qx '    - b item one continued' "$work/changelog" &&
    grep -qx '  \* plain item' "$work/changelog" && ! grep -q Preamble "$work/changelog"
}
check "two entries: versions, dates with their weekdays, groups, items and paragraphs" two_entries

long_item() {
  local words
  words="$(seq 1 120 | sed 's/^/word/' | paste -sd' ')"
  changelog "## 1.0.0 - 2026-12-22"$'\n'"- $words"$'\n' 1.0.0 || return 1
  lines_fit "$work/changelog" &&
    # Every word kept, in order, the continuation lines under the first word.
    [ "$(sed -n '3,/^$/p' "$work/changelog" | sed 's/^ *\(- \|\* \)\{0,1\}//' | paste -sd' ' | xargs)" = "$words" ] &&
    [ "$(sed -n '4p' "$work/changelog" | grep -c '^    word')" -eq 1 ]
}
check "a long item is wrapped within 80 columns, every word kept" long_item

unreleased_left_out() {
  changelog $'# Changelog\n\n## Unreleased\n\n### Changed\n- not yet released\n\n## 1.0.0 - 2026-12-22\n- released\n' 1.0.0 || return 1
  [ "$(entries Version | paste -sd' ')" = "1.0.0" ] && grep -qx '  \* released' "$work/changelog" &&
    ! grep -q 'not yet\|Changed' "$work/changelog"
}
check "an Unreleased section before the newest entry is left out of the package's changelog" \
  unreleased_left_out

# --- Changelogs and licences refused: a message, status non-zero, no output file ---

refused() { # expected message, kind, input text, extra arguments...
  local message="$1" kind="$2" text="$3"
  shift 3
  printf '%s' "$text" >"$work/input"
  rm -f "$work/output"
  if sh "$debian" "$kind" "$work/input" "$work/output" "$@" </dev/null 2>"$work/stderr"; then
    echo "accepted"
    return 1
  fi
  grep -qF -- "$message" "$work/stderr" || { echo "said: $(cat "$work/stderr")"; return 1; }
  [ -z "$(ls "$work" | grep '^output')" ] || { echo "left: $(ls "$work" | grep '^output')"; return 1; }
}
while IFS='|' read -r what message kind text version; do
  text="$(printf '%b' "$text")"
  if [ "$kind" = changelog ]; then
    check "refused: $what" refused "$message" changelog "$text" blotterwhimsey "$version" "$maintainer"
  else
    check "refused: $what" refused "$message" copyright "$text" blotterwhimsey "$maintainer"
  fi
done <<'EOF'
newest entry not the package's version|the newest entry is 1.0.1, but the package is version 1.0.0|changelog|## 1.0.1 - 2026-12-23\n- x\n|1.0.0
an entry without a version and date|must read "## VERSION - YYYY-MM-DD", not "## Next"|changelog|## Next\n- x\n|1.0.0
unreleased changes after an entry|"## Unreleased" must come once, before the newest entry|changelog|## 1.0.0 - 2026-12-22\n- x\n\n## Unreleased\n- y\n|1.0.0
two unreleased sections|"## Unreleased" must come once, before the newest entry|changelog|## Unreleased\n- x\n## Unreleased\n- y\n## 1.0.0 - 2026-12-22\n- z\n|1.0.0
unreleased changes and no entry|no entry|changelog|## Unreleased\n- x\n|1.0.0
no entry at all|no entry|changelog|# Changelog\n\nNothing yet.\n|1.0.0
a month that does not exist|no such date: 2026-13-01|changelog|## 1.0.0 - 2026-13-01\n- x\n|1.0.0
a licence without a Debian name|no Debian short name known for "GPL"|copyright|GPL\nCopyright (c) 2026 Someone\n\nText.\n|
a licence without a holder|no "Copyright" line|copyright|MIT License\n\nText.\n|
EOF

[ "$failures" -eq 0 ]
