#!/usr/bin/env bash
# The Options pages in the real program in a real X server, driven by real X input: a new emissivity on
# the Settings page changes the cursor readings and puts "*" in the title; palette, zoom and a typed span
# on the Display page change the image; a cursor placed on the image is listed on the Cursors page.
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
cursor_list="100 180"
image="0.36 0.08 0.92 0.64" # the image viewer as fractions of the window

click() { xdotool mousemove --window "$wid" $1 click 1; sleep 0.5; }
window_shot() { import -window "$wid" "$1"; }
# Whether the part $3.. of two window shots differ.
differs() {
  local a=$E2E_WORK/part_a.png b=$E2E_WORK/part_b.png w h
  read -r w h < <(identify -format '%w %h\n' "$1")
  local geometry
  geometry=$(awk -v w="$w" -v h="$h" -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" \
    'BEGIN{printf "%dx%d+%d+%d", (x1-x0)*w, (y1-y0)*h, x0*w, y0*h}')
  convert "$1" -crop "$geometry" +repage "$a"
  convert "$2" -crop "$geometry" +repage "$b"
  local ae
  ae=$(compare -metric AE "$a" "$b" null: 2>&1 || true)
  [ "${ae%% *}" != 0 ]
}
# Types over the whole text of the edit at $1, then clicks $2 so that it loses the focus.
type_into() {
  click "$1"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 "$3"
  sleep 0.3
  click "$2"
}

# Settings: a new emissivity changes the readings on the Cursors page and marks the title.
click "$tab_cursors"
window_shot "$E2E_WORK/cursors_before.png"
click "$tab_settings"
shot "$E2E_WORK/settings.png"
type_into "$settings_emissivity" "$settings_reflected" "0.5"
sleep 0.5
[ "$(window_name "$wid")" = "$(basename "$sample")* - Vazira-HX Series Imager" ] ||
  fail "title after the emissivity is '$(window_name "$wid")'"
click "$tab_cursors"
window_shot "$E2E_WORK/cursors_after.png"
differs "$E2E_WORK/cursors_before.png" "$E2E_WORK/cursors_after.png" 0.0 0.1 0.33 0.3 ||
  fail "the cursor readings did not change with the emissivity"

# Display: palette, zoom and span each change the image.
click "$tab_display"
step() {
  window_shot "$E2E_WORK/before.png"
  "$@"
  sleep 0.8
  window_shot "$E2E_WORK/after.png"
  # shellcheck disable=SC2086
  differs "$E2E_WORK/before.png" "$E2E_WORK/after.png" $image
}
choose_next() { click "$1"; xdotool key --clearmodifiers Down Return; }
step choose_next "$palette" || fail "a new palette did not change the image"
shot "$E2E_WORK/palette.png"
step choose_next "$zoom" || fail "zoom x2 did not change the image"
step type_into "$span_high" "$span_low" "40" || fail "a typed span did not change the image"
shot "$E2E_WORK/span.png"

# A cursor placed with a double click on the image is listed on the Cursors page.
click "$tab_cursors"
window_shot "$E2E_WORK/list_before.png"
xdotool mousemove --window "$wid" 700 420 click --repeat 2 --delay 80 1
sleep 0.8
window_shot "$E2E_WORK/list_after.png"
differs "$E2E_WORK/list_before.png" "$E2E_WORK/list_after.png" 0.0 0.1 0.33 0.3 ||
  fail "the placed cursor is not listed"
shot "$E2E_WORK/cursors.png"

kill "$E2E_PID" 2>/dev/null || true
echo "options pages: ok"
