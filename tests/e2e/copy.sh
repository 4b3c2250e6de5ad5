#!/usr/bin/env bash
# Copy and Copy To Bitmap in the real program on a real X server: Edit → Copy → Snapshot puts the snapshot on
# the clipboard, where another program (xclip) reads it as a PNG while the program runs; Copy To Bitmap writes
# the same area as a ".bmp" file that ImageMagick reads with the same size and pixels, and Full Window writes
# the whole window.
# Usage: copy.sh PROGRAM SAMPLE
set -euo pipefail
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/copy_lib.sh"
e2e_in_x "$@"
start_on_sample "$@"

# Edit → Copy → Snapshot: the clipboard holds a picture for other programs.
clipboard_placeholder
choose c 1 Copy
wait_clipboard_picture
xclip -selection clipboard -t image/png -o > "$E2E_WORK/clip.png"
if [ -n "${E2E_SHOTS:-}" ]; then cp "$E2E_WORK/clip.png" "$E2E_SHOTS/"; fi
read -r cw ch < <(identify -format '%w %h\n' "$E2E_WORK/clip.png")
n=$(convert "$E2E_WORK/clip.png" -format %k info:)
[ "$n" -gt 20 ] || fail "the copied snapshot has only $n colours"

# Again with the choice dialog over the middle of the image: the dialog is never in the copy.
clipboard_placeholder
choose c 1 Copy "450 250"
wait_clipboard_picture
xclip -selection clipboard -t image/png -o > "$E2E_WORK/clip_moved.png"
ae=$(compare -metric AE "$E2E_WORK/clip.png" "$E2E_WORK/clip_moved.png" null: 2>&1 || true)
[ "${ae%% *}" = 0 ] || fail "the copy changed by $ae pixels with the dialog over the image"

# Copy To Bitmap → Snapshot: the same area as a file, the same size and the same pixels.
copy_to_bitmap 1 "$E2E_WORK/snapshot.bmp"
read -r fmt bw bh < <(identify -format '%m %w %h\n' "$E2E_WORK/snapshot.bmp")
[ "$fmt" = BMP3 ] || fail "snapshot.bmp is $fmt"
# A true-colour screen (Xvfb's depth 24) gives 32 bits per pixel.
bpp=$(od -An -tu2 -j28 -N2 "$E2E_WORK/snapshot.bmp" | tr -d ' ')
[ "$bpp" = 32 ] || fail "snapshot.bmp has $bpp bits per pixel"
[ "$bw $bh" = "$cw $ch" ] || fail "file $bw x $bh, clipboard $cw x $ch"
ae=$(compare -metric AE "$E2E_WORK/clip.png" "$E2E_WORK/snapshot.bmp" null: 2>&1 || true)
[ "${ae%% *}" = 0 ] || fail "clipboard and file differ in $ae pixels"

# Copy To Bitmap → Full Window: the whole window, frame included.
copy_to_bitmap 0 "$E2E_WORK/window.bmp"
read -r ww wh < <(identify -format '%w %h\n' "$E2E_WORK/window.bmp")
frame=$(xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
# Without a window manager the window has no frame: the whole window is its client area.
[ "$ww $wh" = "$frame" ] || fail "window.bmp is $ww x $wh, the window $frame"

# The clipboard still holds the picture while the program runs.
xclip -selection clipboard -t image/png -o > "$E2E_WORK/clip2.png"
cmp -s "$E2E_WORK/clip.png" "$E2E_WORK/clip2.png" || fail "the clipboard changed"

exit_by_menu
echo "PASS: clipboard $cw x $ch, snapshot.bmp $bw x $bh, window.bmp $ww x $wh"
