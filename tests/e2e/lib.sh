# Shared helpers of the end-to-end scripts: a private X server, a private settings folder, waiting for
# windows and checking screenshots. Sourced; the caller has set -euo pipefail.

# Gives the calling script its own Xvfb (1280x1024, 24 bits) unless E2E_IN_XVFB says it runs in one already.
# The server picks a free display itself (-displayfd), so servers started side by side never share one, and
# its cookie keeps out the clients of any other. Without -noreset the server resets whenever its last client
# leaves, and refuses a program connecting meanwhile: a polling xdotool ending just before the program or
# the window manager connects would fail that start.
e2e_in_x() {
  E2E_WORK=$(mktemp -d /tmp/vaz_e2e_XXXXXX)
  export XDG_CONFIG_HOME="$E2E_WORK/config" QT_SCALE_FACTOR=1
  E2E_ALSO_KILL=() # helper processes the script started (X server, simulator, window manager, clipboard owner)
  trap 'e2e_cleanup' EXIT
  [ -z "${E2E_IN_XVFB:-}" ] || return 0
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  local cookie
  cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  : >"$E2E_WORK/server.auth"
  : >"$E2E_WORK/client.auth"
  xauth -q -f "$E2E_WORK/server.auth" add :0 . "$cookie"
  Xvfb -displayfd 3 -auth "$E2E_WORK/server.auth" -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$E2E_WORK/display" >"$E2E_WORK/xvfb.log" 2>&1 &
  E2E_ALSO_KILL+=($!)
  wait_until 30 test -s "$E2E_WORK/display" || fail "Xvfb did not start: $(tail -3 "$E2E_WORK/xvfb.log")"
  DISPLAY=":$(head -1 "$E2E_WORK/display")"
  export DISPLAY XAUTHORITY="$E2E_WORK/client.auth"
  xauth -q add "$DISPLAY" . "$cookie"
}

e2e_cleanup() {
  if [ -n "${E2E_PID:-}" ] && kill -0 "$E2E_PID" 2>/dev/null; then kill "$E2E_PID" 2>/dev/null || true; fi
  if [ ${#E2E_ALSO_KILL[@]} -gt 0 ]; then kill "${E2E_ALSO_KILL[@]}" 2>/dev/null || true; fi
  rm -rf "$E2E_WORK"
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the command $2.. every 0.1 s until it succeeds, for at most $1 seconds. Fails after that, or soon after
# the program under test (E2E_PID) has ended, since nothing it shows can change then.
wait_until() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    if [ -n "${E2E_PID:-}" ] && ! kill -0 "$E2E_PID" 2>/dev/null; then
      "$@"
      return
    fi
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}

# Prints the id of a visible window whose name matches $1; fails if there is none.
visible_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
  [ -n "$id" ] && echo "$id"
}
no_visible_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
program_ended() { ! kill -0 "$E2E_PID" 2>/dev/null; }

# Waits up to $2 seconds (default 20) for a visible window whose name matches $1; prints its id.
wait_window() { wait_until "${2:-20}" visible_window "$1"; }

# Waits until no visible window matches $1 (up to $2 seconds).
wait_no_window() { wait_until "${2:-10}" no_visible_window "$1"; }

# Waits for the program to end (up to $1 seconds) and sets E2E_STATUS to its exit status, or to "timeout".
# Not to be called in a subshell: only this shell, the program's parent, learns its status.
wait_exit() {
  E2E_STATUS=timeout
  wait_until "${1:-20}" program_ended || return 0
  E2E_STATUS=0
  wait "$E2E_PID" || E2E_STATUS=$?
  E2E_PID=
}

window_name() { xprop -id "$1" WM_NAME | sed -n 's/^WM_NAME([^)]*) = "\(.*\)"$/\1/p'; }
title_is() { [ "$(window_name "$1")" = "$2" ]; }

# Keys to the focused window, one after another. The program reads them in order, so the pause only spaces
# them out; what a key does is waited for by the caller.
keys() {
  for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.1; done
}

# The crop geometry (WxH+X+Y) of a part of picture $1, given as fractions x0 y0 x1 y1 of its size ($2..$5).
part_geometry() {
  local w h
  read -r w h < <(identify -format '%w %h\n' "$1")
  awk -v w="$w" -v h="$h" -v x0="$2" -v y0="$3" -v x1="$4" -v y1="$5" \
    'BEGIN{printf "%dx%d+%d+%d", int(x1*w)-int(x0*w), int(y1*h)-int(y0*h), x0*w, y0*h}'
}

# Unique colours in a part of a picture: file, then the part as fractions of its size (x0 y0 x1 y1).
colours_in() { convert "$1[$(part_geometry "$@")]" -format %k info:; }
# Whether the part $2..$5 of picture $1 has more than $6 colours.
has_colours() { [ "$(colours_in "$1" "$2" "$3" "$4" "$5")" -gt "$6" ]; }

# Whether pictures $1 and $2 differ in any pixel; within the part $3..$6 (fractions of the size) when given.
pictures_differ() {
  local part="" ae
  if [ $# -gt 2 ]; then part="[$(part_geometry "$1" "$3" "$4" "$5" "$6")]"; fi
  ae=$(compare -metric AE "$1$part" "$2$part" null: 2>&1 || true)
  [ "${ae%% *}" != 0 ]
}

shot() {
  import -window root "$1"
  if [ -n "${E2E_SHOTS:-}" ]; then mkdir -p "$E2E_SHOTS" && cp "$1" "$E2E_SHOTS/"; fi
}
window_shot() { import -window "$1" "$2"; }

# Shoots window $2 into $4 until the shot differs from picture $3 (within the part $5..$8 if given), for at
# most $1 seconds; the program may take its time to redraw.
wait_shot_differs() {
  local seconds=$1
  shift
  wait_until "$seconds" shot_differs "$@"
}
shot_differs() { window_shot "$1" "$3" && pictures_differ "$2" "$3" "${@:4}"; }

# Shoots window $1 into $2 once it has stopped changing (two shots in a row alike; at most 10 s): the picture
# that later shots are compared with shows what the program has finished drawing, not a passing state.
steady_shot() {
  local previous="$E2E_WORK/steady.png"
  window_shot "$1" "$previous"
  wait_until 10 shot_repeats "$1" "$previous" "$2" || true
}
shot_repeats() {
  window_shot "$1" "$3"
  if pictures_differ "$2" "$3"; then
    cp "$3" "$2"
    return 1
  fi
}

# Starts twm on the script's X server (windows placed by the manager itself, no click needed) and waits
# until it is up, that is once it has made its own windows; it frames the program's window when that maps,
# or when it starts after it.
start_twm() {
  printf 'RandomPlacement\nNoGrabServer\n' >"$E2E_WORK/twmrc"
  twm -f "$E2E_WORK/twmrc" >"$E2E_WORK/twm.log" 2>&1 &
  local twm_pid=$!
  E2E_ALSO_KILL+=("$twm_pid")
  # Loading its fonts takes twm a while on a busy machine.
  wait_until 30 root_has_children ||
    fail "twm did not start ($(kill -0 "$twm_pid" 2>/dev/null && echo running || echo ended)):" \
      "$(grep -v 'font for charset' "$E2E_WORK/twm.log" | tail -3)"
}
root_has_children() { ! xwininfo -root -children | grep -q '^ *0 children'; }
parent_of() { xwininfo -id "$1" -children | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p'; }
root_id() { xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p'; }
# Whether the window manager has put window $1 into a frame of its own.
framed() { [ "$(parent_of "$1")" != "$(root_id)" ]; }

# Starts the program on a snapshot ($1 program, $2 file) with no window manager, or under twm when $3 is
# "twm": then once twm frames the main window, it is moved to leave room for the title bar above it.
start_on_sample_managed() {
  [ -z "${3:-}" ] || start_twm
  start_on_sample "$1" "$2"
  [ -n "${3:-}" ] || return 0
  wait_until 30 framed "$wid" || fail "twm did not frame the main window"
  xdotool windowmove --sync "$wid" 60 60 || true
  steady_shot "$wid" "$E2E_WORK/moved.png"
}

window_size_is() { xdotool getwindowgeometry "$1" | grep -q "Geometry: $2\$"; }

# Puts the main window $wid at (0, 0), 1024 x 768, focuses it and waits until it is drawn.
place_main_window() {
  xdotool windowsize --sync "$wid" 1024 768 || true
  xdotool windowmove --sync "$wid" 0 0 || true
  xdotool windowfocus --sync "$wid"
  wait_until 10 window_size_is "$wid" 1024x768 || fail "the main window is not 1024 x 768"
  steady_shot "$wid" "$E2E_WORK/placed.png"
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

# File → Exit, answering No to a save question; fails unless the program ends with status 0. With "asks"
# (a modified document), fails too unless the question comes.
exit_by_menu() {
  local box
  xdotool windowfocus --sync "$wid"
  keys alt+f x
  wait_until 20 ended_or_asks || fail "File → Exit neither ended the program nor asked to save"
  if box=$(visible_window '^Vazira-HX Series Imager$'); then
    xdotool windowfocus --sync "$box"
    shot "$E2E_WORK/save_question.png"
    keys Tab Return # Yes has the focus; No is next (the box takes no access keys)
  elif [ "${1:-}" = asks ]; then
    fail "File → Exit ended the program without asking to save"
  fi
  wait_exit 20
  [ "$E2E_STATUS" = 0 ] || fail "exit status $E2E_STATUS"
}
ended_or_asks() { program_ended || visible_window '^Vazira-HX Series Imager$' >/dev/null; }

# Whether no visible window named $1 has the id $2 (that window has gone or been hidden).
window_is_not() { ! grep -qx "$(printf '%d' "$2")" <<<"$(xdotool search --onlyvisible --name "$1" 2>/dev/null)"; }
# Prints the id of a visible window named $1 other than window $2.
other_window() {
  local id
  id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$(printf '%d' "$2")" | head -1 || true)
  [ -n "$id" ] && echo "$id"
}
