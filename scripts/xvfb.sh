# Starts a private Xvfb, exports DISPLAY, and stops the server when the shell exits.
# Source it: . scripts/xvfb.sh
# The server is started by scripts/xvfb-server.sh, as in the C++ tests; this waits for
# the line in which the server gives its display number, which it writes once it accepts
# connections (30 s at most: a loaded machine may take long). BW_XVFB_SCREEN
# (WIDTHxHEIGHTxDEPTH) or BW_XVFB_DEPTH set the screen.
xvfb_stop() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  [ -n "${xvfb_dir:-}" ] && rm -rf "$xvfb_dir"
  xvfb_pid=""
  xvfb_dir=""
  return 0
}

xvfb_start() {
  xvfb_dir="$(mktemp -d "${TMPDIR:-/tmp}/bw-xvfb.XXXXXX")"
  mkfifo "$xvfb_dir/display"
  "$(dirname "${BASH_SOURCE[0]}")/xvfb-server.sh" 3 -screen 0 "${BW_XVFB_SCREEN:-1280x1024x${BW_XVFB_DEPTH:-24}}" \
    3>"$xvfb_dir/display" >"$xvfb_dir/log" 2>&1 &
  xvfb_pid=$!
  # The read ends with the line, or at end of file when the server ended first.
  local number=""
  read -r -t 30 number <"$xvfb_dir/display" || number=""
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
