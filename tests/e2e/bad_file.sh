#!/usr/bin/env bash
# Start-up on a file that cannot be read: the message, no main window, exit status 1.
# Usage: bad_file.sh PROGRAM
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_x "$@"
program=$1
bad="$E2E_WORK/broken.dez"
head -c 300 /dev/urandom >"$bad"

"$program" "$bad" &
E2E_PID=$!
box=$(wait_window 'Vazira-HX Series Imager|Revuziz Odevud' 30) || fail "no message"
name=$(window_name "$box")
case "$name" in *" - Vazira-HX Series Imager") fail "a main window appeared: $name" ;; esac
xdotool windowfocus --sync "$box"
keys Return
wait_exit 20
[ "$E2E_STATUS" = 1 ] || fail "exit status $E2E_STATUS"
if xdotool search --name ' - Vazira-HX Series Imager$' >/dev/null 2>&1; then fail "a main window exists"; fi
echo "PASS: unreadable file"
