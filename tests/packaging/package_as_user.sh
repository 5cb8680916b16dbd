#!/usr/bin/env bash
# package_as_user.sh CPACK BUILD_DIR WORK_DIR VERSION DRAG_SOURCE
# The Debian package as a new user meets it: built, installed with apt, then a fresh unprivileged
# user starts /usr/bin/tavrel on a private X server, drops a picture on it by real X drag and drop,
# picks the "  1 寸" preset and saves through the dialog as it opens. The file must land beside
# the dropped picture. The package and the user are removed afterwards.
# Exit 0: passed; 1: failed; 77: skipped (not root, a tool missing, or tavrel already installed).
set -u
cpack=$1 build=$2 work=$3 version=$4 drag_source=$5

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg useradd userdel runuser Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
dpkg-query -W -f='${Status}' tavrel 2>/dev/null | grep -q "ok installed" && skip "tavrel is installed already; not touching it"

rm -rf "$work"
mkdir -p "$work"
user=tavrel-check-$$
home=$(mktemp -d /tmp/tavrel-user-XXXXXX)
installed=0
cleanup() {
  [ $installed -eq 1 ] && DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tavrel >/dev/null 2>&1
  userdel "$user" >/dev/null 2>&1
  rm -rf "$home"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

(cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$work/tavrel_${version}_amd64.deb
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install"; }
installed=1
[ -x /usr/bin/tavrel ] || fail "no /usr/bin/tavrel after installing"

useradd -M -d "$home" -s /bin/bash "$user" || fail "useradd"
mkdir -p "$home/photos"
cp "$drag_source" "$home/drag_source"
chown -R "$user:" "$home"

# Everything below runs as the new user, with nothing of root's environment.
cat >"$home/run.sh" <<'INNER'
set -u
cd "$HOME"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done' EXIT
exec 5>"$HOME/display"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$HOME/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$HOME/display" ] && break; sleep 0.1; done
exec 5>&-
export DISPLAY=":$(head -n1 "$HOME/display")"
picture=$HOME/photos/dropped.png
./drag_source --make-png "$picture" 64 48 || { echo "no picture"; exit 1; }
/usr/bin/tavrel >"$HOME/tavrel.log" 2>&1 &
pids+=($!)
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tavrel$' | head -n1)
[ -n "$window" ] || { echo "no window"; cat "$HOME/tavrel.log"; exit 1; }
sleep 0.5
geometry() { xwininfo -id "$1" | awk -v key="$2" -F: '$0 ~ key {gsub(/ /, "", $2); print $2}'; }
left=$(geometry "$window" "Absolute upper-left X")
top=$(geometry "$window" "Absolute upper-left Y")

# Drag from the helper's window onto the preview box, watching the original-size label.
./drag_source "$picture" $((left + 16)) $((top + 113)) 208 24 >"$HOME/source.out" 2>&1 &
source_pid=$!
pids+=("$source_pid")
timeout 20 xdotool search --sync --onlyvisible --name '^tavrel-drag-source$' >/dev/null || { echo "no drag source"; exit 1; }
sleep 0.5
tx=$((left + 450)) ty=$((top + 220))
xdotool mousemove 60 60 mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((60 + (tx - 60) * step / 10)) $((60 + (ty - 60) * step / 10)); sleep 0.1
done
xdotool mousemove $((tx + 2)) $((ty + 2)); sleep 0.3
xdotool mouseup 1
for _ in $(seq 100); do kill -0 "$source_pid" 2>/dev/null || break; sleep 0.1; done
grep -q '^label changed: yes$' "$HOME/source.out" || { echo "the drop was not taken"; cat "$HOME/source.out"; exit 1; }

# 组合框1 at (85, 332) in the window, 72 x 20: open its list and take "  1 寸".
xdotool mousemove $((left + 121)) $((top + 342)) click 1
sleep 0.5
xdotool key Return
sleep 0.5
# 保存_按钮2 at (170, 327), 56 x 25: the save dialog opens; its offer is taken as it stands.
xdotool mousemove $((left + 198)) $((top + 339)) click 1
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^另存为$' | head -n1)
[ -n "$dialog" ] || { echo "no save dialog titled 另存为"; exit 1; }
sleep 0.5
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool key Return
for _ in $(seq 50); do [ -f "$HOME/photos/图片文件.jpg" ] && break; sleep 0.1; done
xdotool key --window "$window" Escape 2>/dev/null
ls -la "$HOME/photos"
INNER
chown "$user:" "$home/run.sh"
runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 bash "$home/run.sh" >"$work/user.log" 2>&1
status=$?
cat "$work/user.log"
[ $status -eq 0 ] || fail "the session as $user did not finish"
saved=$home/photos/图片文件.jpg
[ -f "$saved" ] || fail "nothing was saved beside the dropped picture"
[ "$(stat -c %U "$saved")" = "$user" ] || fail "the saved file is not the user's"
[ "$(od -An -tx1 -N2 "$saved" | tr -d ' ')" = ffd8 ] || fail "the saved file is not a JPEG"
echo "PASS: saved $(stat -c %s "$saved") bytes beside the dropped picture as $user"
