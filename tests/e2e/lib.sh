# Shared helpers of the end-to-end scripts: a private X server, a private settings folder, waiting for
# windows and checking screenshots. Sourced; the caller has set -euo pipefail.

# Re-runs the calling script inside its own Xvfb (1280x1024, 24 bits) unless it already is.
e2e_in_x() {
  if [ -z "${E2E_IN_XVFB:-}" ]; then
    exec env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY E2E_IN_XVFB=1 \
      xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
  fi
  E2E_WORK=$(mktemp -d /tmp/vaz_e2e_XXXXXX)
  export XDG_CONFIG_HOME="$E2E_WORK/config" QT_SCALE_FACTOR=1
  trap 'e2e_cleanup' EXIT
}

e2e_cleanup() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then kill "$E2E_PID" 2>/dev/null || true; fi
  rm -rf "$E2E_WORK"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits up to $2 seconds (default 20) for a visible window whose name matches $1; prints its id.
wait_window() {
  local pattern=$1 seconds=${2:-20} id
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    if [ -n "${E2E_PID:-}" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then return 1; fi
    sleep 0.1
  done
  return 1
}

# Waits until no visible window matches $1 (up to $2 seconds).
wait_no_window() {
  local pattern=$1 seconds=${2:-10}
  for _ in $(seq $((seconds * 10))); do
    xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Waits for the program to end; prints its exit status.
wait_exit() {
  local seconds=${1:-20}
  for _ in $(seq $((seconds * 10))); do
    if ! kill -0 "$E2E_PID" 2>/dev/null; then
      local status=0
      wait "$E2E_PID" || status=$?
      E2E_PID=
      echo "$status"
      return 0
    fi
    sleep 0.1
  done
  echo timeout
}

window_name() { xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }

# Keys to the focused window, one after another with time for the program to react.
keys() {
  for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.3; done
}

# Unique colours in a part of a picture: file, then the part as fractions of its size (x0 y0 x1 y1).
colours_in() {
  local file=$1 w h
  read -r w h < <(identify -format '%w %h\n' "$file")
  local x0 y0 x1 y1
  x0=$(awk -v f="$2" -v s="$w" 'BEGIN{printf "%d", f*s}'); y0=$(awk -v f="$3" -v s="$h" 'BEGIN{printf "%d", f*s}')
  x1=$(awk -v f="$4" -v s="$w" 'BEGIN{printf "%d", f*s}'); y1=$(awk -v f="$5" -v s="$h" 'BEGIN{printf "%d", f*s}')
  convert "$file" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -format %k info:
}

shot() {
  import -window root "$1"
  if [ -n "${E2E_SHOTS:-}" ]; then mkdir -p "$E2E_SHOTS" && cp "$1" "$E2E_SHOTS/"; fi
}

# Puts the main window $wid at (0, 0), 1024 x 768, and focuses it.
place_main_window() {
  xdotool windowsize --sync "$wid" 1024 768 || true
  xdotool windowmove --sync "$wid" 0 0 || true
  xdotool windowfocus --sync "$wid"
  sleep 1
}

# Starts the program on a sample and waits for its main window: sets E2E_PID and wid, the window at (0, 0),
# 1024 x 768 and focused.
start_on_sample() {
  local program=$1 sample=$2 title
  title="$(basename "$sample") - Vazira-HX Series Imager"
  "$program" "$sample" &
  E2E_PID=$!
  wid=$(wait_window "^$title\$" 30) || fail "no main window titled '$title'"
  place_main_window
}

# File → Exit, answering No to a save question; fails unless the program ends with status 0.
exit_by_menu() {
  local box status
  xdotool windowfocus --sync "$wid"
  keys alt+f x
  sleep 1
  if kill -0 "$E2E_PID" 2>/dev/null && box=$(wait_window '^Vazira-HX Series Imager$' 3); then
    xdotool windowfocus --sync "$box"
    keys n
  fi
  status=$(wait_exit 20)
  [ "$status" = 0 ] || fail "exit status $status"
}
