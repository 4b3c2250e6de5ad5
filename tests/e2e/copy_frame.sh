#!/usr/bin/env bash
# Full Window copies under a window manager (twm) in a real X server: Copy To Bitmap writes the whole window,
# title bar and border included, read from the screen; the client area inside it is what the window shows;
# Copy's full window is the same picture without a 4-pixel margin.
# Usage: copy_frame.sh PROGRAM SAMPLE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/copy_lib.sh"
e2e_in_x "$@"

start_twm
start_on_sample "$@"
wait_until 30 framed "$wid" || fail "twm did not frame the main window"
# Room for the title bar above the window.
xdotool windowmove --sync "$wid" 60 60 || true
steady_shot "$wid" "$E2E_WORK/moved.png"

clipboard_placeholder
choose c 0 Copy
wait_clipboard_picture
xclip -selection clipboard -t image/png -o > "$E2E_WORK/full.png"

copy_to_bitmap 0 "$E2E_WORK/whole.bmp"
if [ -n "${E2E_SHOTS:-}" ]; then mkdir -p "$E2E_SHOTS" && convert "$E2E_WORK/whole.bmp" "$E2E_SHOTS/whole.png"; fi

read -r ww wh < <(identify -format '%w %h\n' "$E2E_WORK/whole.bmp")
read -r fw fh < <(identify -format '%w %h\n' "$E2E_WORK/full.png")
read -r cw ch < <(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
[ "$fw $fh" = "$((ww - 8)) $((wh - 8))" ] || fail "Copy's full window is $fw x $fh, the whole window $ww x $wh"
[ "$ww" -gt "$cw" ] && [ "$wh" -gt $((ch + 10)) ] || fail "the whole window $ww x $wh has no frame around $cw x $ch"

n=$(convert "$E2E_WORK/whole.bmp" -crop "${ww}x10+0+0" +repage -format %k info:)
[ "$n" -gt 1 ] || fail "the title bar in the copy is a single colour"

# The client area sits inside the border, below the title bar: it is what the window shows.
border=$(((ww - cw) / 2))
xdotool windowfocus --sync "$wid"
convert "$E2E_WORK/whole.bmp" -crop "${cw}x${ch}+${border}+$((wh - ch - border))" +repage "$E2E_WORK/inner.png"
# The focused edit's text caret blinks meanwhile: a line of a dozen pixels may differ, nothing more. The window
# may still be redrawing where the dialogs were, so its shot is taken until it agrees.
client_matches() {
  window_shot "$wid" "$E2E_WORK/client.png"
  ae=$(compare -metric AE "$E2E_WORK/client.png" "$E2E_WORK/inner.png" null: 2>&1 || true)
  [ "${ae%% *}" -le 24 ] 2>/dev/null
}
wait_until 15 client_matches || fail "the client area in the copy differs from the window in $ae pixels"

exit_by_menu
echo "PASS: whole window $ww x $wh around a client of $cw x $ch, Copy's full window $fw x $fh"
