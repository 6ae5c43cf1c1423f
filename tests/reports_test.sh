#!/usr/bin/env bash
# The test command's report readers (scripts/reports.sh) against reports as ctest and
# node write them: every verdict, a test that could not run, names with XML escapes, a
# TAP report cut short.
# Usage: reports_test.sh path/to/reports.sh
set -uo pipefail
. "$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
failures=0
expect() { # what got expected
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n  got:      %s\n  expected: %s\n' "$1" "${2//$'\n'/ | }" "${3//$'\n'/ | }"
    failures=$((failures + 1))
  fi
}

cat >"$dir/ctest.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="6" failures="2" disabled="1" skipped="2" hostname="" time="1" timestamp="">
	<testcase name="Suite.Passes" classname="Suite.Passes" time="0.1" status="run">
		<system-out>ok</system-out>
	</testcase>
	<testcase name="Suite.Fails &quot;quoted&quot; &amp; more" classname="x" time="0.1" status="fail">
		<failure message=""/>
	</testcase>
	<testcase name="Suite.SkipsItself" classname="x" time="0.1" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
	</testcase>
	<testcase name="installed_files" classname="x" time="0.1" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
	</testcase>
	<testcase name="Missing.Executable" classname="x" time="0" status="notrun">
		<skipped message="Unable to find executable"/>
	</testcase>
	<testcase name="Off.Disabled" classname="x" time="0" status="disabled">
	</testcase>
</testsuite>
XML
expect "JUnit verdicts" "$(junit_results "$dir/ctest.xml")" "$(printf '%s\n' \
  $'passed\tSuite.Passes' $'failed\tSuite.Fails "quoted" & more' $'skipped\tSuite.SkipsItself' \
  $'skipped\tinstalled_files' $'failed\tMissing.Executable' $'skipped\tOff.Disabled')"
expect "JUnit counts" "$(junit_results "$dir/ctest.xml" | report_counts)" "6 1 2 3"
expect "JUnit failed names" "$(junit_results "$dir/ctest.xml" | report_failed)" \
  "$(printf '%s\n' 'Suite.Fails "quoted" & more' 'Missing.Executable')"

# The same verdicts however the XML is laid out: attributes in another order and over
# several lines, a test case on one line, a name with a tab character's escape.
cat >"$dir/layout.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="x" tests="4"><testcase status="run" name="One.Line"/><testcase
    time="0.1"
    status="fail"
    name="Over.Lines"><failure message="x &lt;testcase name=&quot;Fake&quot;/&gt;"/></testcase>
  <testcase name="Skip.&#x41;" status="notrun"><skipped
    message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="Error.Child" status="run"><error message="crashed"/></testcase>
</testsuite>
XML
expect "JUnit layout" "$(junit_results "$dir/layout.xml")" "$(printf '%s\n' \
  $'passed\tOne.Line' $'failed\tOver.Lines' $'skipped\tSkip.A' $'failed\tError.Child')"
# A report cut short (ctest killed while writing it) is one failure, not a pass.
head -c 200 "$dir/ctest.xml" >"$dir/cut.xml"
expect "JUnit cut short" "$(junit_results "$dir/cut.xml" | report_counts)" "1 0 1 0"
expect "JUnit missing" "$(junit_results "$dir/missing.xml" | report_counts)" "1 0 1 0"

cat >"$dir/node.tap" <<'TAP'
TAP version 13
# Subtest: opens
ok 1 - opens
  ---
  duration_ms: 10
  ...
# Subtest: every command
not ok 2 - every command
  ---
  error: 'ok 3 - a line of an error message is no test point'
  ...
# Subtest: later
ok 3 - later # SKIP no browser
1..3
# pass 1
TAP
expect "TAP counts" "$(tap_results "$dir/node.tap" | report_counts)" "3 1 1 1"
expect "TAP failed names" "$(tap_results "$dir/node.tap" | report_failed)" "every command"
head -n 12 "$dir/node.tap" >"$dir/cut.tap" # the runner stopped before its plan
expect "TAP cut short" "$(tap_results "$dir/cut.tap" | report_counts)" "3 1 2 0"

[ "$failures" -eq 0 ] && echo "reports: every check passed"
[ "$failures" -eq 0 ]
