#!/usr/bin/env bash
# Capture From Imager in the real program against the imager simulator on a pseudo-terminal: the first
# capture asks for a port (the simulator's is chosen with the keyboard), the capture dialog runs, and the
# captured image appears under the title "New Capture.DEZ* - ...". Exit asks about the new capture; No.
# Usage: capture.sh PROGRAM IMAGER_SIM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 sim=$2
app="Vazira-HX Series Imager"

"$sim" > "$E2E_WORK/sim.out" &
SIM_PID=$!
trap 'kill $SIM_PID 2>/dev/null || true; e2e_cleanup' EXIT
for _ in $(seq 50); do [ -s "$E2E_WORK/sim.out" ] && break; sleep 0.1; done
pty=$(head -1 "$E2E_WORK/sim.out")
[ -n "$pty" ] || fail "the simulator printed no terminal"
export VAZ_VIRTUAL_PORTS="$pty|Imager simulator"

"$program" &
E2E_PID=$!
wid=$(wait_window "$app\$" 30) || fail "no main window"
place_main_window
import -window "$wid" "$E2E_WORK/before.png"

# Tools > Capture From Imager: no port yet, so the port dialog comes first.
keys alt+t a
dlg=$(wait_window '^Imager Comms Config$' 10) || fail "the port dialog did not open"
xdotool windowfocus --sync "$dlg"
keys Tab End
shot "$E2E_WORK/port.png"
keys Return
wait_window '^Capture From Imager$' 10 >/dev/null || fail "the capture dialog did not open"
shot "$E2E_WORK/capturing.png"
wait_no_window '^Capture From Imager$' 30 || fail "the capture did not end"
title="New Capture.DEZ* - $app"
wait_window "^New Capture.DEZ\\* - " 10 >/dev/null || fail "title is '$(window_name "$wid")', not '$title'"
[ "$(window_name "$wid")" = "$title" ] || fail "title is '$(window_name "$wid")'"
sleep 1
shot "$E2E_WORK/captured.png"
import -window "$wid" "$E2E_WORK/after.png"
n=$(colours_in "$E2E_WORK/after.png" 0.55 0.2 0.85 0.45)
[ "$n" -gt 20 ] || fail "the image viewer's area has only $n colours after the capture"
diff=$(compare -metric AE "$E2E_WORK/before.png" "$E2E_WORK/after.png" null: 2>&1 || true)
[ "${diff%% *}" != 0 ] || fail "the window did not change with the capture"

# Exit: the new capture is unsaved, so the save question comes; No.
xdotool windowfocus --sync "$wid"
keys alt+f x
box=$(wait_window "^$app\$" 5) || fail "no save question for the new capture"
xdotool windowfocus --sync "$box"
shot "$E2E_WORK/exit.png"
keys Tab Return # Yes has the focus; No is next
status=$(wait_exit 20)
[ "$status" = 0 ] || fail "exit status $status"
echo "PASS: capture from the simulator"
