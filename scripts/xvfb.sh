# Starts a private Xvfb on a free display and exports DISPLAY; stops it on exit.
# Source it: . scripts/xvfb.sh
xvfb_display=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { xvfb_display=":$n"; break; }
done
Xvfb "$xvfb_display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -e "/tmp/.X11-unix/X${xvfb_display#:}" ] && break; sleep 0.05; done
export DISPLAY="$xvfb_display"
