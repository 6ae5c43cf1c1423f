# Reads test reports: ctest's JUnit files (ctest --output-junit) and TAP (node --test).
# Source it. Each reader prints one line per test case, "passed|failed|skipped<TAB>name";
# report_counts and report_failed take those lines on standard input.

# A JUnit test case that ctest could not run at all (its executable missing, say) is
# a failure, not a skip: only a skip that the test asked for (its skip return code or
# output) or a disabled test counts as skipped.
junit_results() { # file...
  awk '
    function unxml(s) {
      gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s); gsub(/&lt;/, "<", s)
      gsub(/&gt;/, ">", s); gsub(/&amp;/, "\\&", s); return s
    }
    function attr(line, key,   rest) {
      if (!match(line, key "=\"[^\"]*\"")) return ""
      rest = substr(line, RSTART + length(key) + 2, RLENGTH - length(key) - 3)
      return unxml(rest)
    }
    function flush() {
      if (name == "") return
      if (status == "run") verdict = "passed"
      else if (status == "disabled" || (status == "notrun" && why ~ /^SKIP_/)) verdict = "skipped"
      else verdict = "failed"
      printf "%s\t%s\n", verdict, name
      name = ""
    }
    /<testcase / { flush(); name = attr($0, "name"); status = attr($0, "status"); why = ""; next }
    /<skipped / { why = attr($0, "message") }
    END { flush() }
  ' "$@"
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
