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
E2E_ALSO_KILL+=($!)
has_line() { [ -n "$(head -1 "$1")" ]; }
wait_until 15 has_line "$E2E_WORK/sim.out" || fail "the simulator printed no terminal"
pty=$(head -1 "$E2E_WORK/sim.out")
export VAZ_VIRTUAL_PORTS="$pty|Imager simulator"

"$program" &
E2E_PID=$!
wid=$(wait_window "$app\$" 30) || fail "no main window"
place_main_window
steady_shot "$wid" "$E2E_WORK/before.png"

# Tools > Capture From Imager: no port yet, so the port dialog comes first.
keys alt+t a
dlg=$(wait_window '^Imager Comms Config$' 15) || fail "the port dialog did not open"
xdotool windowfocus --sync "$dlg"
keys Tab End
shot "$E2E_WORK/port.png"
keys Return
wait_window '^Capture From Imager$' 15 >/dev/null || fail "the capture dialog did not open"
shot "$E2E_WORK/capturing.png"
wait_no_window '^Capture From Imager$' 30 || fail "the capture did not end"
title="New Capture.DEZ* - $app"
wait_until 15 title_is "$wid" "$title" || fail "title is '$(window_name "$wid")', not '$title'"
viewer=(0.55 0.2 0.85 0.45)
shows_capture() {
  window_shot "$wid" "$E2E_WORK/after.png" && has_colours "$E2E_WORK/after.png" "${viewer[@]}" 20 &&
    pictures_differ "$E2E_WORK/before.png" "$E2E_WORK/after.png"
}
wait_until 15 shows_capture || fail "the window did not change with the capture: the image viewer's area has" \
  "$(colours_in "$E2E_WORK/after.png" "${viewer[@]}") colours"
shot "$E2E_WORK/captured.png"

# Exit: the new capture is unsaved, so the save question comes; No.
xdotool windowfocus --sync "$wid"
keys alt+f x
box=$(wait_window "^$app\$" 15) || fail "no save question for the new capture"
xdotool windowfocus --sync "$box"
shot "$E2E_WORK/exit.png"
keys Tab Return # Yes has the focus; No is next
wait_exit 20
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS"
echo "PASS: capture from the simulator"
