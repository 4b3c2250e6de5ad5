# Shared steps of the copy tests: the choice dialog of Edit → Copy and Edit → Copy To Bitmap, and the save
# dialog that follows. Sourced after lib.sh; the caller has set wid.

# Runs the choice dialog of the command on menu key $1 and picks the button $2 places along (0 Full Window,
# 1 Snapshot, 2 Snapshot +); with $4 ("X Y") the dialog is moved there first.
choose() {
  local key=$1 tabs=$2 caption=$3 dlg
  xdotool windowfocus --sync "$wid"
  keys alt+e "$key"
  dlg=$(wait_window "^$caption\$" 15) || fail "no choice dialog '$caption'"
  if [ -n "${4:-}" ]; then
    # shellcheck disable=SC2086
    xdotool windowmove --sync "$dlg" $4
    sleep 0.3
  fi
  shot "$E2E_WORK/choice_$key.png"
  xdotool windowfocus --sync "$dlg"
  for _ in $(seq "$tabs"); do keys Tab; done
  keys Return
  # The save dialog that may follow has the same title: wait for this very window to go.
  wait_until 15 window_gone "^$caption\$" "$dlg" || fail "the choice dialog '$caption' stays open"
}
window_gone() { ! grep -qx "$2" <<<"$(xdotool search --onlyvisible --name "$1" 2>/dev/null)"; }

# Copy To Bitmap with choice $1 into file $2.
copy_to_bitmap() {
  local tabs=$1 file=$2 dlg
  choose b "$tabs" 'Copy To Bitmap\.\.\.'
  dlg=$(wait_window '^Copy To Bitmap\.\.\.$' 15) || fail "no save dialog"
  xdotool windowfocus --sync "$dlg"
  sleep 0.5
  shot "$E2E_WORK/save_dialog.png"
  xdotool type --delay 20 "$file"
  keys Return
  # The file is written whole under another name and renamed: once it is there, it is complete.
  wait_until 20 test -s "$file" || fail "Copy To Bitmap wrote no $file"
}

# Takes the clipboard with a text of our own, so that the program's next copy shows as a new owner offering a
# picture instead of being mistaken for the one before.
clipboard_placeholder() {
  printf 'placeholder' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
  E2E_ALSO_KILL+=($!)
  wait_until 15 clipboard_is_placeholder || fail "xclip did not take the clipboard"
}
clipboard_is_placeholder() { [ "$(xclip -selection clipboard -o 2>/dev/null)" = placeholder ]; }

# Waits for the clipboard to offer a PNG picture.
wait_clipboard_picture() { wait_until 15 clipboard_offers image/png || fail "the clipboard offers no image/png"; }
clipboard_offers() { grep -qx "$1" <<<"$(xclip -selection clipboard -t TARGETS -o 2>/dev/null)"; }
