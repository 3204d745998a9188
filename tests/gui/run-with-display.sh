#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb server (on a display number the server
# picks itself, so tests run side by side) with openbox as window manager, software OpenGL and
# the X11 back end. Both servers are ended by process id when the command ends.
#   run-with-display.sh COMMAND [ARGUMENTS...]
set -euo pipefail

work="$(mktemp -d)"
xvfb_pid=""
openbox_pid=""
cleanup() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# -displayfd: Xvfb chooses a free display and writes its number once it accepts clients.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 1 200); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
display_number="$(head -n1 "$work/display")"
[ -n "$display_number" ] || { echo "Xvfb gave no display" >&2; exit 1; }

export DISPLAY=":$display_number"
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export LIBGL_ALWAYS_SOFTWARE=1
export LP_NUM_THREADS=0
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
# The window manager owns the screen once it holds the WM_S0 selection.
for _ in $(seq 1 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.05
done

set +e
"$@"
status=$?
set -e
exit "$status"
