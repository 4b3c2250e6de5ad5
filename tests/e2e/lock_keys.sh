#!/usr/bin/env bash
# The lock keys in a real X server: Caps Lock pressed shows CAP at the right end of the status bar, pressed
# again blanks it; the pane follows the keyboard's own indicator, not a key the program counted.
# Usage: lock_keys.sh PROGRAM SAMPLE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 sample=$2
start_on_sample "$program" "$sample"

# The right end of the status bar: the CAP, NUM and SCRL panes and the size grip.
lock_panes() {
  import -window "$wid" "$E2E_WORK/window.png"
  convert "$E2E_WORK/window.png" -gravity SouthEast -crop 132x22+0+0 +repage "$1"
}
same_picture() {
  local ae
  ae=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${ae%% *}" = 0 ]
}
# Whether the panes are ($1 = same) or are not ($1 = differ) as in picture $2.
panes_are() {
  lock_panes "$E2E_WORK/panes.png"
  if same_picture "$2" "$E2E_WORK/panes.png"; then [ "$1" = same ]; else [ "$1" = differ ]; fi
}
# Waits up to 15 s until the panes are ($1 = same) or are not ($1 = differ) as in picture $2.
wait_panes() { wait_until 15 panes_are "$@"; }

lock_panes "$E2E_WORK/off.png"
[ "$(convert "$E2E_WORK/off.png" -format %k info:)" -le 8 ] || fail "a lock-key pane shows text with every key off"
xdotool key Caps_Lock
wait_panes differ "$E2E_WORK/off.png" || fail "Caps Lock on left the lock-key panes unchanged"
shot "$E2E_WORK/caps.png"
[ "$(convert "$E2E_WORK/panes.png" -format %k info:)" -gt 20 ] || fail "no CAP text with Caps Lock on"
xdotool key Caps_Lock
wait_panes same "$E2E_WORK/off.png" || fail "Caps Lock off did not blank the CAP pane"
exit_by_menu
