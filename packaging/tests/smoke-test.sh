#!/usr/bin/env bash
# Installs the program into a scratch prefix and uses it as a person would, under a virtual X
# display with a window manager: it must come up at its minimum height, open the selection and
# transceiver windows, send a group through the real keyer and the monitor, and quit with status 0.
# Usage: smoke-test.sh BUILD_DIR
set -euo pipefail
build=$1
for tool in Xvfb openbox xdotool xprop convert; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

fail() { echo "FAIL: $*"; exit 1; }

source "$(dirname "$0")/../../tests/x-display.sh"
cmake --install "$build" --prefix "$work/usr" >/dev/null
[[ -f "$work/usr/share/doc/marlek-control/manual/index.html" ]] || fail "the user manual is not installed"

# The program must show on the virtual display whatever platform the caller's environment names.
export QT_QPA_PLATFORM=xcb
"$work/usr/bin/marlek-control" >"$work/app.log" 2>&1 &
app=$!
pids+=("$app")
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Marlek Control$' | head -n1)
[[ -n "$window" ]] || fail "the main window did not appear"

# The outer height is the client height plus the frame the window manager drew.
outer_height() {
    local extents height
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    eval "$(xdotool getwindowgeometry --shell "$window")"
    read -r _ _ top bottom <<<"$extents"
    echo $((HEIGHT + top + bottom))
}
for _ in $(seq 50); do [[ $(outer_height) == 285 ]] && break; sleep 0.1; done
[[ $(outer_height) == 285 ]] || fail "outer height is $(outer_height), not 285"
echo "main window shown at outer height 285"

click() { xdotool mousemove --window "$window" "$1" "$2" click "$3"; }
wait_for_window() {
    timeout 10 xdotool search --sync --onlyvisible --name "$1" >/dev/null ||
        fail "window $1 did not open"
    echo "window $1 opened"
}

# The layout puts field 1's set at (258, 53), its "send text" at (429, 53), "View" at (183, 8).
click 258 53 3
wait_for_window '^Selection$'
click 183 8 1
sleep 0.5
xdotool key Down Down Return
wait_for_window '^TransceiverWindow$'

xdotool windowactivate --sync "$window" 2>/dev/null || true
click 429 53 1
# Make group 4 visible, read the transmit buffer and look for text in the monitor.
xdotool windowsize --sync "$window" 615 500
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$window")"
before=$(import -window "$window" png:- | convert png:- -crop 400x100+20+240 -format '%[fx:standard_deviation]' info:)
click $((WIDTH - 60)) 248 1
sleep 0.5
after=$(import -window "$window" png:- | convert png:- -crop 400x100+20+240 -format '%[fx:standard_deviation]' info:)
awk -v b="$before" -v a="$after" 'BEGIN { exit !(a > b) }' ||
    fail "the monitor shows nothing after reading the transmit buffer ($before -> $after)"
echo "the group sent reached the keyer's transmit buffer and the monitor"

# Quit through "File" → "Exit".
click 20 8 1
sleep 0.5
xdotool key Down Return
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program did not quit"
status=0
wait "$app" || status=$?
[[ $status == 0 ]] || { cat "$work/app.log"; fail "exit status $status"; }
if grep -E 'ERROR: (Address|Undefined|Leak)Sanitizer|runtime error:' "$work/app.log"; then
    fail "sanitizer report"
fi
echo "quit with status 0"

# A log-out's SIGTERM closes the window the same way, and the program ends with status 0.
"$work/usr/bin/marlek-control" >"$work/app-term.log" 2>&1 &
app=$!
pids+=("$app")
timeout 20 xdotool search --sync --onlyvisible --name '^Marlek Control$' >/dev/null ||
    fail "the main window did not appear again"
kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the program ignored SIGTERM"
status=0
wait "$app" || status=$?
[[ $status == 0 ]] || { cat "$work/app-term.log"; fail "SIGTERM: exit status $status"; }
echo "SIGTERM closed the window, status 0"
