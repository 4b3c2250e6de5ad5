#!/usr/bin/env bash
# The Options pages in the real program in a real X server, driven by real X input: a new emissivity on
# the Settings page changes the cursor readings and puts "*" in the title; palette, zoom and a typed span
# on the Display page change the image; a cursor placed on the image is listed on the Cursors page. File →
# Exit then asks to save the changes, and No ends the program.
# Usage: options_pages.sh PROGRAM SAMPLE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 sample=$2
start_on_sample "$program" "$sample"

# Places in the docked sheet (window coordinates; the page is built from its template in dialog units).
tab_display="34 65" tab_cursors="96 65" tab_settings="160 65"
span_low="149 97" span_high="239 97" palette="216 152" zoom="216 207"
settings_emissivity="214 150" settings_reflected="214 122"
image="0.36 0.08 0.92 0.64" # the image viewer as fractions of the window

readings="0.0 0.1 0.33 0.3" # the cursor readings on the Cursors page, as fractions of the window
tabs="0.0 0.07 0.33 0.1"      # the sheet's tab headers

# The program reads the input in order: the pause after a click only spaces the input out.
click() {
  # shellcheck disable=SC2086
  xdotool mousemove --window "$wid" $1 click 1
  sleep 0.2
}
# Types over the whole text of the edit at $1, then clicks $2 so that it loses the focus.
type_into() {
  click "$1"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 "$3"
  click "$2"
}
# Shoots the window until the part $2.. differs from the picture $1 (at most 15 s).
wait_changed() { wait_shot_differs 15 "$wid" "$1" "$E2E_WORK/after.png" "${@:2}"; }
# Clicks the tab at $1 and waits until the sheet shows its page: the headers show which tab is chosen (the
# mouse over a tab alone changes nothing), so a page compared afterwards is never the one before.
switch_tab() {
  # The headers are still: the last switch was waited for, and nothing else changes them.
  window_shot "$wid" "$E2E_WORK/tab_before.png"
  click "$1"
  # shellcheck disable=SC2086
  wait_shot_differs 15 "$wid" "$E2E_WORK/tab_before.png" "$E2E_WORK/tab_after.png" $tabs ||
    fail "the tab at $1 was not chosen"
}

# Settings: a new emissivity changes the readings on the Cursors page and marks the title.
switch_tab "$tab_cursors"
steady_shot "$wid" "$E2E_WORK/cursors_before.png"
switch_tab "$tab_settings"
shot "$E2E_WORK/settings.png"
type_into "$settings_emissivity" "$settings_reflected" "0.5"
wait_until 15 title_is "$wid" "$(basename "$sample")* - Vazira-HX Series Imager" ||
  fail "title after the emissivity is '$(window_name "$wid")'"
switch_tab "$tab_cursors"
# shellcheck disable=SC2086
wait_changed "$E2E_WORK/cursors_before.png" $readings || fail "the cursor readings did not change with the emissivity"

# Display: palette, zoom and span each change the image.
switch_tab "$tab_display"
step() {
  steady_shot "$wid" "$E2E_WORK/before.png"
  "$@"
  # shellcheck disable=SC2086
  wait_changed "$E2E_WORK/before.png" $image
}
choose_next() { click "$1"; xdotool key --clearmodifiers Down Return; }
step choose_next "$palette" || fail "a new palette did not change the image"
shot "$E2E_WORK/palette.png"
step choose_next "$zoom" || fail "zoom x2 did not change the image"
step type_into "$span_high" "$span_low" "40" || fail "a typed span did not change the image"
shot "$E2E_WORK/span.png"

# A cursor placed with a double click on the image is listed on the Cursors page.
switch_tab "$tab_cursors"
steady_shot "$wid" "$E2E_WORK/list_before.png"
xdotool mousemove --window "$wid" 700 420 click --repeat 2 --delay 80 1
# shellcheck disable=SC2086
wait_changed "$E2E_WORK/list_before.png" $readings || fail "the placed cursor is not listed"
shot "$E2E_WORK/cursors.png"

# The changes are unsaved: File → Exit asks, and No ends the program.
exit_by_menu asks
echo "options pages: ok"
