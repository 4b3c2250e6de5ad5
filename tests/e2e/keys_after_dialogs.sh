#!/usr/bin/env bash
# The keys after a dialog, a menu or Dock Options in a real X server, with no window manager or with twm:
# "1" typed into the docked Display page's low span edit, then a file dialog from the toolbar or by keys
# (Open, Save As, Excel Output) ended with Escape, a menu walked by keys and left with Escape, or Dock Options
# there and back: the main window has the X keyboard focus again and a "7" typed next reaches the edit, as
# after the program's own About box. Without a window manager the pointer is off the window meanwhile, so
# that only a window given the focus gets the key.
# Usage: keys_after_dialogs.sh PROGRAM SAMPLE [twm]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 sample=$2 manager=${3:-}
start_on_sample_managed "$program" "$sample" "$manager"

span_low=(149 97) # the low span edit (window coordinates)
image=(700 420)    # on the image, which takes no focus
# Where the pointer waits: on the main window, clear of the dialogs and the menus. twm gives the keyboard to
# the window the pointer enters, so a window that closes over it would hide a keyboard left nowhere.
park=(150 600)
outside=(1275 1019) # off every window

main_at() { xwininfo -id "$wid" | grep -q "Absolute upper-left X: *$1\$" && xwininfo -id "$wid" | grep -q "Absolute upper-left Y: *$2\$"; }
x_focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }
same_picture() {
  local ae
  ae=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
  [ "${ae%% *}" = 0 ]
}
# The low span edit: in the main window, or in the floating sheet $1 (where the page stands 49 pixels higher
# than in the docked sheet). Shot into $2.
edit_shot() {
  if [ -n "${1:-}" ]; then
    import -window "$1" -crop 60x22+114+37 +repage "$2"
  else
    import -window "$wid" -crop 60x22+114+86 +repage "$2"
  fi
}
# Whether the edit shows a picture other than those collected before the key.
edit_changed() {
  edit_shot "$1" "$E2E_WORK/edit.png"
  local before
  for before in "$E2E_WORK"/before_*.png; do same_picture "$before" "$E2E_WORK/edit.png" && return 1; done
  return 0
}

# The caret in the low span edit, "1" typed over its text; the pointer left where the keys go.
type_one() {
  xdotool mousemove --window "$wid" "${span_low[@]}" click 1
  sleep 0.2
  xdotool key --clearmodifiers ctrl+a 1
  xdotool mousemove --window "$wid" "${park[@]}"
}
# Waits for a window named $1 and ends it with Escape.
escape_from() {
  local dlg
  dlg=$(wait_window "$1") || fail "$2: no window '$1'"
  wait_until 10 x_focus_is "$dlg" || true
  keys Escape
  wait_no_window "$1" || fail "$2: Escape left '$1' open"
}
# "7" typed once the window $2 (the main window unless given) has the X keyboard focus: it must reach the low
# span edit. The caret blinks: what the edit showed before is collected over 2 s (the blink's period is 1 s),
# and the 7 must bring a picture not among them. Without a window manager the pointer is off every window,
# so that the key goes to the focus window or to none. $3: the screenshot to keep.
seven_reaches_edit() {
  local top=${2:-$wid} sheet=${2:+$2} i
  wait_until 15 x_focus_is "$top" ||
    fail "$1: the keyboard is not with the window $top ($(xdotool getwindowfocus 2>&1 || true))"
  rm -f "$E2E_WORK"/before_*.png
  for i in $(seq 1 20); do
    edit_shot "$sheet" "$E2E_WORK/before_$i.png"
    sleep 0.1
  done
  [ -n "$manager" ] || xdotool mousemove "${outside[@]}"
  keys 7
  wait_until 10 edit_changed "$sheet" || {
    shot "$E2E_WORK/lost_$1.png"
    fail "$1: the 7 did not reach the low span edit"
  }
  [ -z "${3:-}" ] || shot "$3"
}

# The program's own About box has always given the keys back.
type_one
keys alt+h a
escape_from '^About' About
seven_reaches_edit about

type_one
xdotool mousemove --window "$wid" 24 32 click 1 # the toolbar's Open
xdotool mousemove --window "$wid" "${park[@]}"
escape_from '^Open$' "toolbar Open"
seven_reaches_edit toolbar_open "" "$E2E_WORK/keys-after-filedialog.png"

for what in "f o ^Open$" "f a ^Save As$" "f c ^Excel Output$"; do
  read -r menu item title <<<"$what"
  type_one
  keys "alt+$menu" "$item"
  escape_from "$title" "$title by keys"
  seven_reaches_edit "$item"
done

# A menu walked by keys: Escape closes the menu, a second one leaves the menu bar.
type_one
keys alt+v Right Down Escape Escape
seven_reaches_edit menu_keys
# Left with a click elsewhere in the window instead.
type_one
keys alt+v Escape
xdotool mousemove --window "$wid" "${image[@]}" click 1 mousemove --window "$wid" "${park[@]}"
seven_reaches_edit menu_click

# Dock Options by keys: the floating sheet has the keys in its edit. Docked again from the menu by the
# mouse, the docked sheet has them.
type_one
keys alt+t d
sheet=$(wait_window '^Options$') || fail "Dock Options: no floating sheet"
seven_reaches_edit floating "$sheet"
xdotool mousemove --window "$wid" 125 7 click 1 mousemove --window "$wid" "${park[@]}" # Tools
sleep 0.3
keys d
wait_no_window '^Options$' || fail "Dock Options again: the sheet still floats"
seven_reaches_edit docked_again

# The floating sheet opens wholly on the screen, also beside a main window near its bottom right corner.
xdotool windowmove --sync "$wid" 700 600 || true
wait_until 10 main_at 700 600 || fail "the main window did not move to (700, 600)"
xdotool mousemove --window "$wid" 500 100 # on the moved window, clear of its menus
keys alt+t d
sheet=$(wait_window '^Options$') || fail "Dock Options at (700, 600): no floating sheet"
read -r sx sy sw sh < <(xwininfo -id "$sheet" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
  /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}')
[ "$sx" -ge 0 ] && [ "$sy" -ge 0 ] && [ $((sx + sw)) -le 1280 ] && [ $((sy + sh)) -le 1024 ] ||
  fail "the floating sheet at ($sx, $sy), $sw x $sh, is not wholly on the 1280 x 1024 screen"
shot "$E2E_WORK/sheet-on-screen.png"

exit_by_menu asks
echo "keys after dialogs${manager:+ under $manager}: ok"
