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
# The image viewer sits right of the docked sheet, above the span selector.
viewer=(0.55 0.2 0.85 0.45)
shows_picture() { window_shot "$wid" "$E2E_WORK/window.png" && has_colours "$E2E_WORK/window.png" "${viewer[@]}" 20; }
wait_until 15 shows_picture ||
  fail "the image viewer's area has only $(colours_in "$E2E_WORK/window.png" "${viewer[@]}") colours"

# A menu opened with its mnemonic shows a popup window.
visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
more_windows_than() { [ "$(visible_windows)" -gt "$1" ]; }
windows_are() { [ "$(visible_windows)" -eq "$1" ]; }
before=$(visible_windows)
keys alt+v
wait_until 15 more_windows_than "$before" || fail "no popup after Alt+V"
shot "$E2E_WORK/menu.png"
keys Escape Escape
wait_until 15 windows_are "$before" || fail "the menu stays open after Escape"

# Profiles and the cursor list on: the picture changes, then both off again.
steady_shot "$wid" "$E2E_WORK/a.png"
keys alt+v p
keys alt+v l
wait_shot_differs 15 "$wid" "$E2E_WORK/a.png" "$E2E_WORK/b.png" ||
  fail "Profiles and Measurement Cursor List changed nothing"
shot "$E2E_WORK/profiles_list.png"

# Dock Options floats the sheet as its own window "Options", and docks it again.
keys alt+t d
wait_window '^Options$' 15 >/dev/null || fail "the floating Options sheet did not appear"
sleep 0.5
shot "$E2E_WORK/floating.png"
xdotool windowfocus --sync "$wid"
keys alt+t d
wait_no_window '^Options$' 15 || fail "the Options sheet still floats after docking"
sleep 0.5
shot "$E2E_WORK/docked.png"

# A changed span marks the snapshot modified: Exit asks to save; Cancel keeps the program, No ends it.
xdotool mousemove --window "$wid" 150 95 click --repeat 3 1
xdotool type --delay 50 "10"
keys Tab
wait_until 15 title_is "$wid" "$(basename "$sample")* - Vazira-HX Series Imager" ||
  fail "the changed span left the title '$(window_name "$wid")'"
keys alt+f x
box=$(wait_window '^Vazira-HX Series Imager$' 15) || fail "no save question"
xdotool windowfocus --sync "$box"
keys Escape
wait_no_window '^Vazira-HX Series Imager$' 15 || fail "Escape left the save question open"
sleep 0.5
kill -0 "$E2E_PID" 2>/dev/null || fail "Cancel at the save question ended the program"
xdotool windowfocus --sync "$wid"
keys alt+f x
box=$(wait_window '^Vazira-HX Series Imager$' 15) || fail "no save question the second time"
xdotool windowfocus --sync "$box"
keys Tab Return # No
wait_exit 20
[ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS"
echo "PASS: $title"
