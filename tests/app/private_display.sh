# Sourced by the tests that run the program on a real X server of their own. Sourcing makes the
# test's work folder, $work; at exit every process listed in pids, and the X server, are ended and
# the folder goes.
work=$(mktemp -d)
pids=()
xvfb_pid=""
cleanup() {
  for pid in "${pids[@]}" $xvfb_pid; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# start_private_display FOLDER SIZE: starts Xvfb with a WIDTHxHEIGHT screen, exports DISPLAY for it
# and sets xvfb_pid; the test fails when it does not start. Xvfb writes the display number it took
# to the descriptor it is given, so any free display will do.
start_private_display() {
  local folder=$1 screen=$2
  exec 5>"$folder/display"
  Xvfb -displayfd 5 -screen 0 "${screen}x24" -nolisten tcp >"$folder/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -s "$folder/display" ] && break
    sleep 0.1
  done
  exec 5>&-
  if [ ! -s "$folder/display" ]; then
    echo "FAIL: Xvfb did not start"; cat "$folder/xvfb.log"; exit 1
  fi
  export DISPLAY=":$(head -n1 "$folder/display")"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  # In a sanitizer build, leaks the desktop libraries keep until exit are not the program's.
  export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/lsan.supp"
}
