#!/usr/bin/env bash
# `tavrel FILE` as a file manager starts it, on a private X server: the named picture (a relative
# name, after an option of the toolkit's own) fills the preview box; a missing file leaves the box
# its green background; the window still closes by Esc with exit code 0. Misuse ends at once with
# exit code 2, and --help and --version answer without a display.
# Exit 77 (skipped) when there is no Xvfb or ImageMagick to run and look at it with.
set -u
program=${1:?usage: open_with.sh PATH-TO-TAVREL VERSION}
version=${2:?usage: open_with.sh PATH-TO-TAVREL VERSION}
for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian packages xvfb, imagemagick)"; exit 77; }
done
for tool in xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (Debian packages xdotool, x11-utils)"; exit 1; }
done

source "$(dirname "$0")/private_display.sh"
fail() { echo "FAIL: $*"; exit 1; }

# Before any display exists.
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$program" --version) >"$work/version" 2>&1 || fail "--version failed"
[ "$(cat "$work/version")" = "tavrel $version" ] || fail "--version printed '$(cat "$work/version")'"
(unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM; "$program" --help) >"$work/help" 2>&1 || fail "--help failed"
grep -q '^usage: tavrel \[FILE\]$' "$work/help" || fail "--help printed: $(cat "$work/help")"

start_private_display "$work" 1280x1024

"$program" one.png two.png >"$work/misuse.out" 2>"$work/misuse.err"
status=$?
[ "$status" = 2 ] || fail "two files gave exit code $status, not 2"
grep -q '^usage: tavrel \[FILE\]$' "$work/misuse.err" || fail "two files did not print the usage"

mkdir "$work/pictures"
convert -size 400x400 xc:'#C82828' "$work/pictures/photo 1.png" || fail "could not make the picture"

# Starts the program in the pictures folder with the given arguments and prints the colour at
# the middle of the preview box (at 242, 10 in the window, 420 pixels square).
middle_of_preview() {
  (cd "$work/pictures" && exec "$program" "$@") >"$work/program.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window
  if ! window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tavrel$' 2>/dev/null | head -n1) || [ -z "$window" ]; then
    echo "no window"; cat "$work/program.log" >&2; return
  fi
  sleep 0.5
  import -window "$window" -crop 1x1+452+220 -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -n1
  xdotool windowfocus --sync "$window" >/dev/null 2>&1
  xdotool key Escape 2>/dev/null
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$pid"
  echo "exit $?"
}

failed=0
got=$(middle_of_preview -platform xcb "photo 1.png")
echo "photo 1.png: $(echo $got)"
[ "$got" = $'#C82828\nexit 0' ] || { echo "FAIL: the named picture is not what the preview shows"; failed=1; }
got=$(middle_of_preview missing.png)
echo "missing.png: $(echo $got)"
[ "$got" = $'#00E080\nexit 0' ] || { echo "FAIL: a missing file does not leave the box green"; failed=1; }
exit $failed
