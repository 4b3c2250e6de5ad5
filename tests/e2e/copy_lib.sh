# Shared steps of the copy tests: the choice dialog of Edit → Copy and Edit → Copy To Bitmap, and the save
# dialog that follows. Sourced after lib.sh; the caller has set wid.

# Runs the choice dialog of the command on menu key $1 and picks the button $2 places along (0 Full Window,
# 1 Snapshot, 2 Snapshot +); with $4 ("X Y") the dialog is moved there first.
choose() {
  local key=$1 tabs=$2 caption=$3 dlg
  xdotool windowfocus --sync "$wid"
  keys alt+e "$key"
  dlg=$(wait_window "^$caption\$" 10) || fail "no choice dialog '$caption'"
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
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | grep -qx "$dlg" || return 0
    sleep 0.1
  done
  fail "the choice dialog '$caption' stays open"
}

# Copy To Bitmap with choice $1 into file $2.
copy_to_bitmap() {
  local tabs=$1 file=$2 dlg
  choose b "$tabs" 'Copy To Bitmap\.\.\.'
  dlg=$(wait_window '^Copy To Bitmap\.\.\.$' 10) || fail "no save dialog"
  xdotool windowfocus --sync "$dlg"
  sleep 0.5
  shot "$E2E_WORK/save_dialog.png"
  xdotool type --delay 20 "$file"
  keys Return
  for _ in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
  [ -s "$file" ] || fail "Copy To Bitmap wrote no $file"
}
