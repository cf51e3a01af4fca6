# Sourced by the scripts that start an X server of their own (the Linux
# end-to-end tests, tests/windows/wine-run). Xvfb's -displayfd takes no lock
# file: two servers started at the same moment have been seen to share a
# display number, and a test then talked to the other one, until it went
# away. A server started on a number of its own choosing holds the display's
# lock file, which names it: that is how a caller knows the display is its
# own.

# xvfb_owns PID DISPLAY: whether PID is an Xvfb that holds DISPLAY and takes
# connections.
xvfb_owns() {
  local pid=$1 display=$2
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] || return 1
  [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X${display#:}-lock")" = "$pid" ] || return 1
  xwininfo -root -display "$display" >/dev/null 2>&1
}

# xvfb_start_owned: starts an Xvfb on a free display number, in a session of
# its own with the standard streams and descriptor 9 closed, and sets
# xvfb_pid and xvfb_display once it holds the display. A server that another
# one beat to the number stops by itself; another number is tried then. The
# server does not reset when its last client leaves: a program connecting
# while it resets (just after the check's own connection) was refused.
xvfb_start_owned() {
  local attempt number waited
  for attempt in $(seq 1 10); do
    number=$((100 + (RANDOM + $$ + attempt) % 800))
    [ ! -e "/tmp/.X$number-lock" ] && [ ! -e "/tmp/.X11-unix/X$number" ] || continue
    xvfb_display=:$number
    setsid Xvfb "$xvfb_display" -screen 0 1280x1024x24 -nolisten tcp -noreset </dev/null >/dev/null 2>&1 9>&- &
    xvfb_pid=$!
    for waited in $(seq 1 200); do
      xvfb_owns "$xvfb_pid" "$xvfb_display" && return 0
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
  done
  xvfb_pid=
  xvfb_display=
  return 1
}
