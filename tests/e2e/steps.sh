# Sourced by the end-to-end scripts (Linux under Xvfb, Windows under Wine):
# how a step fails and how it waits, how a test ends its launcher, how it
# answers the launcher's message boxes (on the X server of DISPLAY), how it
# checks the player's files and the launchers' logs, and how much of a
# picture is black. The scripts set game_user (the game's user folder) and
# launch_record (the launch record's path).

# The caption of the launcher's message boxes.
readonly app_title="Torvane DemoLauncher"
# What the stand-in game appends to the file named in its settings once its
# window is up.
readonly standin_cfg_text="// rewritten by the game while it ran"
answered_boxes=0

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "waited ${seconds} s for $what"
    sleep 0.1
  done
}

# end_launcher: ends the launcher the script started ($launcher_pid) when it
# still runs, and waits for it.
end_launcher() {
  if [ -n "${launcher_pid:-}" ] && kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid" 2>/dev/null
    wait "$launcher_pid" 2>/dev/null
  fi
  return 0
}

# show_files FILE...: prints each file that exists under its name, on the
# standard error, for the report of a failed test.
show_files() {
  local file
  for file in "$@"; do
    [ -f "$file" ] || continue
    echo "---- ${file##*/}" >&2
    cat "$file" >&2
  done
}

# ppm_black_percent FILE: the share, in percent, of a binary PPM picture's
# pixels that are black.
ppm_black_percent() {
  local magic size depth
  # Three header lines, then three bytes a pixel.
  { read -r magic; read -r size; read -r depth; } < "$1"
  tail -c +$((${#magic} + ${#size} + ${#depth} + 4)) "$1" | od -An -v -tu1 -w3 \
    | awk '$1 + $2 + $3 == 0 { black++ } END { print NR ? int(100 * black / NR) : 100 }'
}

# Visible top-level windows whose title is exactly the given text.
windows_named() {
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

window_viewable() {
  xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# press_return_in_box BOX WHAT: presses Return in a message box until it closes.
press_return_in_box() {
  local box=$1 what=$2 tries
  # No window manager: give the box the keyboard focus by hand. A key that
  # arrives before the box is ready is lost, so press again until it closes.
  for tries in $(seq 30); do
    if [ "$tries" -gt 1 ]; then
      # Two launchers' boxes open at once lie at the same place, and under
      # Wine only the process that opened its box last takes keys: raise
      # this box and click in its corner (no control there), which makes
      # it the active window.
      xdotool windowraise "$box" mousemove --window "$box" 8 8 click 1 2>/dev/null || true
    fi
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      window_viewable "$box" || return 0
      sleep 0.1
    done
  done
  fail "the message box \"$what\" did not close on Return"
}

# any_running PID...: whether one of these processes still runs.
any_running() {
  local pid
  for pid; do
    kill -0 "$pid" 2>/dev/null && return 0
  done
  return 1
}

# answer_boxes_until_ended SECONDS WHAT PID...: answers each message box as it
# comes, in whichever launcher it opens (counted in answered_boxes), until the
# launchers PID... have all ended by themselves, each with status 0.
answer_boxes_until_ended() {
  local seconds=$1 what=$2 box pid status
  shift 2
  local deadline=$((SECONDS + seconds))
  while any_running "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what: the launchers did not all end within $seconds s"
    box=$(windows_named "$app_title" | head -n 1)
    if [ -n "$box" ]; then
      answered_boxes=$((answered_boxes + 1))
      press_return_in_box "$box" "box $answered_boxes"
    fi
    sleep 0.1
  done
  for pid; do
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$what: a launcher exited with status $status"
  done
}

# expect_one_takeover_one_game WHAT LOG...: of the launchers whose logs are
# given, exactly one took up the abandoned launch and exactly one started a
# game, and no step of theirs failed.
expect_one_takeover_one_game() {
  local what=$1 launches takeovers failed
  shift
  # Lines end with CR LF under Wine.
  launches=$(cat "$@" | tr -d '\r' | grep -cFx "Lancement de la démo" || true)
  [ "$launches" -eq 1 ] || fail "$what: $launches games started"
  takeovers=$(cat "$@" | tr -d '\r' | grep -c "^Reprise du lancement inachevé" || true)
  [ "$takeovers" -eq 1 ] || fail "$what: the abandoned launch was taken up $takeovers times"
  failed=$(cat "$@" | tr -d '\r' | grep -E " ratée| a échoué|^Problème" || true)
  [ -z "$failed" ] || fail "$what: a step failed: $failed"
}

# recorded_process_id FIELD: the number of the process (launcher, game) that
# the launch record names; nothing when it names none.
recorded_process_id() {
  tr -d '\r' < "$launch_record" | sed -n "s/^$1=\([0-9][0-9]*\) .*/\1/p"
}

# Every .cfg file of the player below the game user folder (the backup
# folder aside), one line each with its checksum.
cfg_checksums() {
  (cd "$game_user" && find . -path ./TorvaneSavCFG -prune -o -name '*.cfg' -print0 | sort -z \
    | xargs -0 -r sha256sum)
}

# Fails unless every .cfg file reads as the checksums given (cfg_checksums
# taken before the launch), no staged demo is left and no launch is recorded.
expect_files_as_before() {
  local before=$1 staged
  [ "$(cfg_checksums)" = "$before" ] || fail "the .cfg files are not as before the launch:
$(diff <(echo "$before") <(cfg_checksums))"
  staged=$(find "$game_user" -path "$game_user/TorvaneSavCFG" -prune -o -name TorvaneDemo.ndm -print)
  [ -z "$staged" ] || fail "a staged demo is left: $staged"
  [ ! -e "$launch_record" ] || fail "the launch record is still there: $(cat "$launch_record")"
}
