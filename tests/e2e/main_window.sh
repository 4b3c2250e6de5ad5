#!/usr/bin/env bash
# The real program in a real X server: opens a sample, is driven by real X input (a menu opened, Profiles
# and Measurement Cursor List toggled, the Options sheet floated and docked again), looked at through a
# screenshot (the image viewer shows a picture) and its title; Exit after a change asks to save, Cancel keeps
# it running and No ends it with status 0.
# Usage: main_window.sh PROGRAM SAMPLE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 sample=$2
title="$(basename "$sample") - Vazira-HX Series Imager"
start_on_sample "$program" "$sample"
[ "$(window_name "$wid")" = "$title" ] || fail "title is '$(window_name "$wid")'"

shot "$E2E_WORK/start.png"
import -window "$wid" "$E2E_WORK/window.png"
# The image viewer sits right of the docked sheet, above the span selector.
n=$(colours_in "$E2E_WORK/window.png" 0.55 0.2 0.85 0.45)
[ "$n" -gt 20 ] || fail "the image viewer's area has only $n colours"

# A menu opened with its mnemonic shows a popup window.
before=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
keys alt+v
shot "$E2E_WORK/menu.png"
after=$(xdotool search --onlyvisible --name '' 2>/dev/null | wc -l)
[ "$after" -gt "$before" ] || fail "no popup after Alt+V"
keys Escape Escape

# Profiles and the cursor list on: the picture changes, then both off again.
import -window "$wid" "$E2E_WORK/a.png"
keys alt+v p
keys alt+v l
sleep 0.5
shot "$E2E_WORK/profiles_list.png"
import -window "$wid" "$E2E_WORK/b.png"
diff=$(compare -metric AE "$E2E_WORK/a.png" "$E2E_WORK/b.png" null: 2>&1 || true)
[ "${diff%% *}" != 0 ] || fail "Profiles and Measurement Cursor List changed nothing"

# Dock Options floats the sheet as its own window "Options", and docks it again.
keys alt+t d
sheet=$(wait_window '^Options$' 10) || fail "the floating Options sheet did not appear"
sleep 0.5
shot "$E2E_WORK/floating.png"
xdotool windowfocus --sync "$wid"
keys alt+t d
wait_no_window '^Options$' 10 || fail "the Options sheet still floats after docking"
sleep 0.5
shot "$E2E_WORK/docked.png"

# A changed span marks the snapshot modified: Exit asks to save; Cancel keeps the program, No ends it.
xdotool mousemove --window "$wid" 150 95 click --repeat 3 1
sleep 0.3
xdotool type --delay 50 "10"
keys Tab
sleep 0.5
wait_window ' - Vazira-HX Series Imager$' 5 >/dev/null || fail "main window lost"
case "$(window_name "$wid")" in *"*"*) ;; *) fail "the changed span left the title '$(window_name "$wid")'" ;; esac
keys alt+f x
box=$(wait_window '^Vazira-HX Series Imager$' 10) || fail "no save question"
xdotool windowfocus --sync "$box"
keys Escape
sleep 0.5
kill -0 "$E2E_PID" 2>/dev/null || fail "Cancel at the save question ended the program"
xdotool windowfocus --sync "$wid"
keys alt+f x
box=$(wait_window '^Vazira-HX Series Imager$' 10) || fail "no save question the second time"
xdotool windowfocus --sync "$box"
keys Tab Return # No
status=$(wait_exit 20)
[ "$status" = 0 ] || fail "exit status $status"
echo "PASS: $title"
