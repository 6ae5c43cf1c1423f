# The screenshots' session: a few shapes typed into the program's window, the window
# saved as a PNG, then Q. Source it, then: shoot WINDOW-ID OUTPUT.png
shoot() {
  local window="$1" out="$2"
  sleep 0.4 # the banner's first present
  for key in b c e b e c b c; do
    xdotool windowfocus --sync "$window" key "$key"
    sleep 0.2
  done
  xdotool windowfocus --sync "$window" key D
  sleep 0.4
  mkdir -p "$(dirname "$out")"
  import -window "$window" "$out"
  xdotool windowfocus --sync "$window" key Q
}
