# Reads test reports: ctest's JUnit files (ctest --output-junit, read with an XML
# parser) and TAP (node --test).
# Source it. Each reader prints one line per test case, "passed|failed|skipped<TAB>name";
# report_counts and report_failed take those lines on standard input.

# A JUnit test case that ctest could not run at all (its executable missing, say) is
# a failure, not a skip: only a skip that the test asked for (its skip return code or
# output) or a disabled test counts as skipped.
junit_results() { # file...
  python3 - "$@" <<'PY'
import sys
import xml.etree.ElementTree as ET

def verdict(case):
    status = case.get("status", "run")
    if status == "run" and case.find("failure") is None and case.find("error") is None:
        return "passed"
    skipped = case.find("skipped")
    why = skipped.get("message", "") if skipped is not None else ""
    if status == "disabled" or (status == "notrun" and why.startswith("SKIP_")):
        return "skipped"
    return "failed"

for path in sys.argv[1:]:
    try:
        cases = ET.parse(path).getroot().iter("testcase")
        lines = [f"{verdict(case)}\t{case.get('name', '')}" for case in cases]
    except (ET.ParseError, OSError) as e:
        # A report cut short or missing is a failure of its own, never a pass.
        lines = [f"failed\t{path}: the report cannot be read ({e})"]
    for line in lines:
        print(line)
PY
}

# The top-level test points of a TAP report; a report whose plan (1..N) does not match
# its test points (a runner that stopped early) adds one failure.
tap_results() { # file
  awk '
    /^(not )?ok [0-9]+/ {
      line = $0; failed = line ~ /^not ok/
      sub(/^(not )?ok [0-9]+( - )?/, "", line)
      verdict = failed ? "failed" : "passed"
      if (line ~ /# (SKIP|skip|TODO|todo)/) verdict = failed ? "failed" : "skipped"
      sub(/ # (SKIP|skip|TODO|todo).*$/, "", line)
      printf "%s\t%s\n", verdict, line
      points++
    }
    /^1\.\.[0-9]+/ { plan = substr($0, 4) + 0; planned = 1 }
    END {
      if (!planned || plan != points)
        printf "failed\tthe report: %d test points, plan %s\n", points, planned ? plan : "missing"
    }
  ' "$1"
}

report_counts() { # "tests passed failed skipped"
  awk -F'\t' '{ n[$1]++ } END { printf "%d %d %d %d\n", NR, n["passed"], n["failed"], n["skipped"] }'
}

report_failed() { # the failed tests' names, one a line
  awk -F'\t' '$1 == "failed" { print $2 }'
}
