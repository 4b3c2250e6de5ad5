#!/usr/bin/env bash
# Roads after which the keys must be where the user left them, or in the dialog still open, in a real X
# server with no window manager (or with twm):
# - with no window manager, the Options sheet floated and hidden while its edit had the keys, then Excel
#   Output ended with its "complete" message, or Copy To Bitmap ended with Escape in its file dialog: the
#   main window has the keyboard, and Alt+H A opens About;
# - Save As onto a file that exists, No to the file dialog's own question whether to replace it: the file
#   dialog has the keyboard again, and Escape closes it;
# - the high span limit typed below the low one, then a click on the Interpolation box: one message, no
#   list, and after Escape the keys are in the edit.
# Usage: focus_roads.sh PROGRAM SAMPLE [twm]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 manager=${3:-}
app="Vazira-HX Series Imager"
cp "$2" "$E2E_WORK/a.dez"
cp "$2" "$E2E_WORK/there.dez"
start_on_sample_managed "$program" "$E2E_WORK/a.dez" "$manager"

# Menu titles in the main window's menu bar (window coordinates), and where the pointer waits: on the main
# window, clear of the dialogs and menus (twm gives the keyboard to the window the pointer is in).
menu_edit=(52 7) menu_tools=(125 7)
park=(150 600)

x_focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }
# Opens the menu whose title is at $1 $2 by a click and chooses the item with the access key $3: the open
# menu has the keyboard whichever window has the focus.
menu_click() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  sleep 0.3
  keys "$3"
  xdotool mousemove --window "$wid" "${park[@]}"
}
# The keyboard is with the main window: Alt+H A opens About, which Escape closes.
keys_with_main() {
  wait_until 15 x_focus_is "$wid" ||
    fail "$1: the keyboard is not with the main window ($(xdotool getwindowfocus 2>&1 || true))"
  keys alt+h a
  local about
  about=$(wait_window '^About' 10) || {
    shot "$E2E_WORK/no_about_$1.png"
    fail "$1: Alt+H A opened nothing"
  }
  wait_until 10 x_focus_is "$about" || true
  keys Escape
  wait_no_window '^About' || fail "$1: Escape left About open"
}
# Floats the Options sheet, clicks into its low span edit and hides the sheet again by the View menu.
float_and_hide_sheet() {
  local sheet
  xdotool windowfocus --sync "$wid"
  keys alt+t d
  sheet=$(wait_window '^Options$') || fail "$1: no floating sheet"
  xdotool mousemove --window "$sheet" 149 48 click 1
  sleep 0.3
  keys alt+v o
  wait_no_window '^Options$' || fail "$1: View → Options left the sheet shown"
}
# Docks the sheet again (Tools → Dock Options with the sheet shown).
dock_sheet() {
  xdotool windowfocus --sync "$wid"
  keys alt+v o
  wait_window '^Options$' >/dev/null || fail "View → Options did not show the sheet"
  menu_click "${menu_tools[@]}" d
  wait_no_window '^Options$' || fail "Dock Options again: the sheet still floats"
}

# The sheet's roads with no window manager: the keys are where the pointer is under twm.
sheet_roads() {
  # Excel Output after the hidden sheet, ended by its message.
  float_and_hide_sheet excel
  keys alt+f c
  dlg=$(wait_window '^Excel Output$') || fail "Excel Output: no file dialog"
  wait_until 10 x_focus_is "$dlg" || xdotool windowfocus --sync "$dlg"
  sleep 0.3
  xdotool type --delay 20 "$E2E_WORK/out.csv"
  keys Return
  box=$(wait_window "^$app\$") || fail "Excel Output: no message"
  wait_until 20 test -s "$E2E_WORK/out.csv" || fail "Excel Output wrote no out.csv"
  wait_until 10 x_focus_is "$box" || xdotool windowfocus --sync "$box"
  keys Return
  wait_no_window "^$app\$" || fail "Excel Output: Return left the message open"
  keys_with_main excel
  dock_sheet

  # Copy To Bitmap after the hidden sheet, its file dialog ended with Escape.
  float_and_hide_sheet bitmap
  menu_click "${menu_edit[@]}" b
  dlg=$(wait_window '^Copy To Bitmap\.\.\.$') || fail "Copy To Bitmap: no choice dialog"
  wait_until 10 x_focus_is "$dlg" || xdotool windowfocus --sync "$dlg"
  keys Return
  wait_until 15 window_is_not "^Copy To Bitmap\.\.\.\$" "$dlg" || fail "Copy To Bitmap: the choice stays"
  dlg=$(wait_window '^Copy To Bitmap\.\.\.$') || fail "Copy To Bitmap: no file dialog"
  wait_until 10 x_focus_is "$dlg" || xdotool windowfocus --sync "$dlg"
  keys Escape
  wait_no_window '^Copy To Bitmap\.\.\.$' || fail "Copy To Bitmap: Escape left the file dialog open"
  keys_with_main bitmap
  dock_sheet
}
[ -n "$manager" ] || sheet_roads

# Save As onto a file that exists; No to the question: the file dialog has the keys, Escape closes it.
xdotool windowfocus --sync "$wid"
keys alt+f a
dlg=$(wait_window '^Save As$') || fail "Save As: no file dialog"
wait_until 10 x_focus_is "$dlg" || xdotool windowfocus --sync "$dlg"
sleep 0.3
xdotool type --delay 20 "$E2E_WORK/there.dez"
keys Return
question=$(wait_until 15 other_window '^Save As$' "$dlg") || fail "Save As: no question to replace the file"
wait_until 10 x_focus_is "$question" || xdotool windowfocus --sync "$question"
keys alt+n
wait_until 10 window_is_not '^Save As$' "$question" || fail "Save As: the question stays"
wait_until 15 x_focus_is "$dlg" || {
  shot "$E2E_WORK/lost_save_as.png"
  fail "Save As: after No the keyboard is not with the file dialog ($(xdotool getwindowfocus 2>&1 || true))"
}
keys Escape
wait_no_window '^Save As$' || fail "Save As: Escape after No left the file dialog open"
cmp -s "$2" "$E2E_WORK/there.dez" || fail "Save As: No replaced the file"
keys_with_main save_as

# A refused span: the high limit typed below the low one, then a click on the Interpolation box. The message
# comes once; after Escape a 7 typed reaches the edit (a second message, or the box's list opened, would take
# it).
span_high=(239 97) interpolation=(216 180)
high_shot() { import -window "$wid" -crop 60x22+209+86 +repage "$1"; }
# Whether the edit shows a picture other than those collected before the key (the caret blinks).
high_changed() {
  high_shot "$E2E_WORK/high.png"
  local before
  for before in "$E2E_WORK"/high_before_*.png; do pictures_differ "$before" "$E2E_WORK/high.png" || return 1; done
}
xdotool mousemove --window "$wid" "${span_high[@]}" click 1
sleep 0.2
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 0.95
xdotool mousemove --window "$wid" "${interpolation[@]}" click 1
box=$(wait_window "^$app\$") || fail "refused span: no message"
wait_until 10 x_focus_is "$box" || xdotool windowfocus --sync "$box"
keys Escape
wait_no_window "^$app\$" || fail "refused span: Escape left the message open"
xdotool mousemove --window "$wid" "${park[@]}"
wait_until 15 x_focus_is "$wid" || fail "refused span: the keyboard is not with the main window"
xdotool key --clearmodifiers End
for i in $(seq 1 20); do
  high_shot "$E2E_WORK/high_before_$i.png"
  sleep 0.1 # the caret's blink, over 2 s
done
keys 7
wait_until 10 high_changed || {
  shot "$E2E_WORK/lost_refused.png"
  fail "refused span: the 7 did not reach the high span edit"
}
# A value the page takes, so that Exit goes on.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 90
keys Tab

exit_by_menu
echo "focus roads${manager:+ under $manager}: ok"
