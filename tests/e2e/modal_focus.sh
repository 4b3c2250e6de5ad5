#!/usr/bin/env bash
# A window that a modal loop disabled passes the keyboard on to the loop's window in front of it, in a real
# X server with no window manager or with twm (whose keyboard focus follows the pointer). Each modal road is
# opened by keys (the folder chooser by its Browse button, the message box by a refused span); then, with no
# window manager, the main window (or the floating Options sheet) is clicked, and under twm the pointer
# moves from the dialog onto it, which gives it the X focus. The keyboard must come back to the dialog by
# itself, and Escape then closes it.
# Usage: modal_focus.sh PROGRAM SAMPLE [twm]
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1 sample=$2 manager=${3:-}
start_on_sample_managed "$program" "$sample" "$manager"

span_low=(149 97)     # the low span edit in the docked sheet (window coordinates)
park=(150 600)        # on the main window, clear of every dialog and menu
tab_display=(34 65)   # the sheet's Display and Sequence tabs
tab_sequence=(303 65)
browse=(295 439)      # the Sequence page's Browse
sheet_spot=(40 40)    # on the floating sheet, clear of the dialogs
outside=(1275 1019)   # off every window (screen coordinates)
main_title="$(basename "$sample") - Vazira-HX Series Imager"

x_focus_is() { [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$1" ]; }
# The keys go to the dialog $1: it has the X focus, or, under twm, the focus follows the pointer (twm leaves
# it so over a window it does not decorate, and the key goes to the window under the pointer).
keys_reach() { x_focus_is "$1" || { [ -n "$manager" ] && ! xdotool getwindowfocus >/dev/null 2>&1; }; }

# The keys to the main window: a click on its image, or the pointer onto it under twm.
keys_to_main() {
  if [ -n "$manager" ]; then
    xdotool mousemove "${outside[@]}" mousemove --window "$wid" "${park[@]}"
  else
    xdotool mousemove --window "$wid" "${park[@]}" click 1
  fi
  wait_until 10 x_focus_is "$wid" || fail "$1: the main window did not get the keys before the road"
}

# The dialog $1 (a window name) is open with the keys; the window $3 at ($4, $5) is given the X focus,
# as the user does it; the keys must come back to the dialog, and Escape closes it. $2 names the row.
pass_back() {
  local title=$1 row=$2 target=$3 x=$4 y=$5 dlg
  dlg=$(wait_window "$title") || fail "$row: no window '$title'"
  # (twm leaves the focus to the pointer when the dialog opens under it.)
  wait_until 10 keys_reach "$dlg" || fail "$row: the dialog did not get the keys"
  if [ -n "$manager" ]; then
    # Through the dialog onto the target: twm gives the target the X focus as the pointer enters it.
    xdotool mousemove --window "$dlg" 10 10 mousemove --window "$target" "$x" "$y"
    # twm handles its events in order: once it has moved the dialog, it has handled the pointer's entry.
    read -r dx dy < <(xwininfo -id "$dlg" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
      END{print x, y}')
    xdotool windowmove --sync "$dlg" $((dx + 1)) "$dy" || true
  else
    xdotool mousemove --window "$target" "$x" "$y" click 1
  fi
  wait_until 10 keys_reach "$dlg" || {
    shot "$E2E_WORK/lost_$row.png"
    fail "$row: the keys stayed with window $(xdotool getwindowfocus 2>&1 || true), not the dialog $dlg"
  }
  keys Escape
  wait_no_window "$title" || fail "$row: Escape left '$title' open"
}

# The roads, each away to the main window: the keys that open it and its window's name.
roads=(
  "about|alt+h a|^About"
  "comms|alt+t c|^Imager Comms Config$"
  "open|alt+f o|^Open$"
  "save_as|alt+f a|^Save As$"
)
for road in "${roads[@]}"; do
  IFS='|' read -r row open title <<<"$road"
  keys_to_main "$row"
  read -ra open_keys <<<"$open"
  keys "${open_keys[@]}"
  pass_back "$title" "$row" "$wid" "${span_low[@]}"
done

# Capture From Imager with no port chosen yet: it asks for one, then tells that it needs one in a message box.
keys_to_main capture
keys alt+t a
pass_back '^Imager Comms Config$' capture "$wid" "${span_low[@]}"
pass_back '^Vazira-HX Series Imager$' capture_box "$wid" "${span_low[@]}"

# The folder chooser, from the Sequence page's Browse.
xdotool mousemove --window "$wid" "${tab_sequence[@]}" click 1
sleep 0.2
xdotool mousemove --window "$wid" "${browse[@]}" click 1
pass_back '^Choose folder$' folder "$wid" "${span_low[@]}"
xdotool mousemove --window "$wid" "${tab_display[@]}" click 1

# A message box: a low span out of range, refused as the edit loses the focus. The edit takes the focus back
# after it, and a valid low span then ends the road.
xdotool mousemove --window "$wid" "${span_low[@]}" click 1
sleep 0.2
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 99999
keys Tab
pass_back '^Vazira-HX Series Imager$' range "$wid" "${park[@]}"
keys ctrl+a 2 Tab

# The Options sheet floats (Tools → Dock Options): the roads again, away to the sheet.
keys_to_main dock
keys alt+t d
sheet=$(wait_window '^Options$') || fail "Dock Options: no floating sheet"
for road in "${roads[0]}" "${roads[1]}" "${roads[3]}"; do
  IFS='|' read -r row open title <<<"$road"
  keys_to_main "sheet_$row"
  read -ra open_keys <<<"$open"
  keys "${open_keys[@]}"
  pass_back "$title" "sheet_$row" "$sheet" "${sheet_spot[@]}"
done

keys_to_main exit
exit_by_menu
echo "modal focus${manager:+ under $manager}: ok"
