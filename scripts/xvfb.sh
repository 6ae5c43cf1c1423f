# Starts a private Xvfb, exports DISPLAY, and stops the server when the shell exits.
# Source it: . scripts/xvfb.sh
# Xvfb chooses a free display itself (-displayfd) and writes its number once it accepts
# connections, so two runs at once can never pick the same one. BW_XVFB_DEPTH sets the
# screen's depth (24 by default).
xvfb_stop() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "${xvfb_dir:-}" ] && rm -rf "$xvfb_dir"
  xvfb_pid=""
  xvfb_dir=""
  return 0
}

xvfb_start() {
  xvfb_dir="$(mktemp -d "${TMPDIR:-/tmp}/bw-xvfb.XXXXXX")"
  Xvfb -displayfd 3 -screen 0 "1280x1024x${BW_XVFB_DEPTH:-24}" -nolisten tcp -noreset \
    3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 &
  xvfb_pid=$!
  local number=""
  for _ in $(seq 200); do
    number="$(head -n1 "$xvfb_dir/display" 2>/dev/null)"
    # The number is complete once its line ends.
    [ -n "$number" ] && [ "$(wc -l <"$xvfb_dir/display")" -ge 1 ] && break
    number=""
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$number" ]; then
    echo "xvfb.sh: Xvfb did not start; its output:" >&2
    cat "$xvfb_dir/log" >&2
    xvfb_stop
    return 1
  fi
  export DISPLAY=":$number"
}

trap xvfb_stop EXIT
xvfb_start || return 1
