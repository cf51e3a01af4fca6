# Sourced by the end-to-end scripts. Each test gets a fresh sandbox (own HOME,
# documents folder, configuration folder, game folder with the launcher, the
# stand-in etqw.exe and demo.cfg) and its own Xvfb without a window manager;
# both are removed on every way out. Message boxes are read through the
# preloaded recorder and answered with xdotool.
#
# From CTest's environment:
#   E2E_BUILD_DIR       the build tree (holds the launcher and the stand-in)
#   E2E_SANDBOX_SCRIPT  tools/make-sandbox.sh
#   E2E_RECORDER        the message box recorder library
set -euo pipefail

: "${E2E_BUILD_DIR:?is not set}" "${E2E_SANDBOX_SCRIPT:?is not set}" "${E2E_RECORDER:?is not set}"

for tool in Xvfb xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install-deps.sh)" >&2; exit 1; }
done
[ -x "$E2E_BUILD_DIR/tools/screenshot/screenshot" ] \
  || { echo "FAIL: build the target screenshot, which reads the boxes' pixels" >&2; exit 1; }

readonly window_caption="Torvane DemoLauncher 0.7"
readonly console_class="ETQW WinConsole"

work=$(mktemp -d "${TMPDIR:-/tmp}/torvane-e2e.XXXXXX")
work=$(cd "$work" && pwd -P)
sandbox=$work/sandbox
game=$sandbox/game
home=$sandbox/home
game_user="$home/Documents/id Software/Enemy Territory - QUAKE Wars"
ini=$home/.config/TorvaneDemoLauncher.ini
launcher_out=$work/launcher.out
launcher_err=$work/launcher.err
messages=$work/messages
standin_log=$work/standin.log
xvfb_pid=
launcher_pid=
display=

source "$(dirname "${BASH_SOURCE[0]}")/steps.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../own-xvfb.sh"

on_exit() {
  local status=$?
  # Clean up all the way, whatever fails on the way (a closed output pipe).
  set +e
  trap '' PIPE
  end_launcher
  # The stand-in game, detached from the launcher, leaves with its X server.
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  [ "$status" -eq 0 ] || show_files "$launcher_out" "$launcher_err" "$messages" "$standin_log"
  rm -rf "$work"
  exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT TERM

# The sandbox of tools/make-sandbox.sh, under a path without symbolic links so
# that the paths the launcher logs read as the test builds them.
make_sandbox() {
  bash "$E2E_SANDBOX_SCRIPT" "$sandbox" "$E2E_BUILD_DIR" >/dev/null
  [ -x "$game/TorvaneDemoLauncher" ] || fail "the sandbox has no launcher: build TorvaneDemoLauncher"
}

# write_ini KEY=VALUE...: the launcher's saved controls, section [Form1].
write_ini() {
  mkdir -p "${ini%/*}"
  { echo "[Form1]"; printf '%s\n' "$@"; } > "$ini"
}

# Whether the X server on $display is the one this test started and it still
# runs (tests/own-xvfb.sh): a test must never talk to another test's server.
xvfb_owned() {
  [ -n "$xvfb_pid" ] && xvfb_owns "$xvfb_pid" "$display"
}

start_xvfb() {
  xvfb_start_owned || fail "no X server could be started"
  display=$xvfb_display
  export DISPLAY=$display
}

# start_launcher [ARGUMENT...]: the launcher from its game folder, with the
# stand-in game's settings taken from STANDIN_SECONDS and STANDIN_CFG.
start_launcher() {
  xvfb_owned || fail "the X server on $display is no longer this test's"
  mkdir -p "$work/runtime"
  chmod 700 "$work/runtime"
  (
    cd "$game"
    exec env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_RUNTIME_DIR="$work/runtime" \
      DISPLAY="$display" QT_QPA_PLATFORM=xcb \
      LD_PRELOAD="$E2E_RECORDER" TORVANE_E2E_MESSAGES="$messages" \
      ETQW_STANDIN_LOG="$standin_log" ETQW_STANDIN_SECONDS="${STANDIN_SECONDS:-5}" \
      ETQW_STANDIN_CFG="${STANDIN_CFG:-}" ETQW_STANDIN_CFG_TEXT="$standin_cfg_text" \
      ./TorvaneDemoLauncher "$@" >"$launcher_out" 2>"$launcher_err"
  ) &
  launcher_pid=$!
}
launcher_running() {
  kill -0 "$launcher_pid" 2>/dev/null
}

# wait_launcher_exit SECONDS: fails unless the launcher ends by itself in time
# with status 0.
wait_launcher_exit() {
  local seconds=$1 status=0
  wait_until "$seconds" "the launcher to exit by itself" eval '! launcher_running'
  wait "$launcher_pid" || status=$?
  launcher_pid=
  [ "$status" -eq 0 ] || fail "the launcher exited with status $status"
}

stop_launcher() {
  kill "$launcher_pid"
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=
}

console_window_up() {
  [ -n "$(xdotool search --onlyvisible --class "^$console_class\$" 2>/dev/null || true)" ]
}

main_window_up() {
  [ -n "$(windows_named "$window_caption")" ]
}

message_box_up() {
  [ -n "$(windows_named "$app_title")" ]
}

# The share, in percent, of a window's pixels that the X server shows black.
black_percent() {
  local picture=$work/window.ppm
  "$E2E_BUILD_DIR/tools/screenshot/screenshot" "$picture" "$1" 2>/dev/null || return 1
  ppm_black_percent "$picture"
}

# A window that its program has painted: no more than a few black pixels
# (text, frames). Boxes over the main window have been seen to stay black on
# X servers without a compositing manager.
window_painted() {
  local percent
  percent=$(black_percent "$1") && [ "$percent" -lt 50 ]
}

# answer_box EXPECTED [prefix]: waits for the next message box, checks that
# its text is EXPECTED (or begins with it) and that it is painted, and
# presses Return in it.
answer_box() {
  local expected=$1 mode=${2:-exact} box text
  wait_until 60 "the message box \"$expected\"" message_box_up
  box=$(windows_named "$app_title" | head -n 1)
  wait_until 30 "the message box \"$expected\" to be painted, not black" window_painted "$box"
  answered_boxes=$((answered_boxes + 1))
  text=$(sed -n "${answered_boxes}p" "$messages" 2>/dev/null || true)
  if [ "$mode" = prefix ]; then
    [[ "$text" == "$expected"* ]] || fail "message box \"$text\" does not begin with \"$expected\""
  else
    [ "$text" = "$expected" ] || fail "message box \"$text\", expected \"$expected\""
  fi
  press_return_in_box "$box" "$expected"
}

expect_no_more_boxes() {
  local count=0
  [ -f "$messages" ] && count=$(wc -l < "$messages")
  [ "$count" -eq "$answered_boxes" ] || fail "unexpected message box: $(tail -n 1 "$messages")"
}

has_log_line() {
  grep -Fxq -- "$1" "$launcher_out" 2>/dev/null
}

expect_log_line() {
  has_log_line "$1" || fail "the log lacks the line \"$1\""
}

expect_no_log_line() {
  ! has_log_line "$1" || fail "the log holds the line \"$1\""
}

# Reads the launcher's log into the array `log` and sets `start` to the
# index of its last "Lancement de la démo" line, which must be there.
read_log_from_launch() {
  mapfile -t log < "$launcher_out"
  start=-1
  local i
  for i in "${!log[@]}"; do
    [ "${log[$i]}" = "Lancement de la démo" ] && start=$i
  done
  [ "$start" -ge 0 ] || fail "the log lacks \"Lancement de la démo\""
}

# The library window's caption.
readonly library_title="Bibliothèque des démos - Torvane DemoLauncher"

# wait_library_sync: waits for the log line of the library window's first
# sync; sets sync_line to it and sync_count to the number of demos it gives.
wait_library_sync() {
  wait_until 120 "the library's sync (its log line)" eval 'grep -q "^Bibliothèque actualisée : " "$launcher_out"'
  sync_line=$(grep "^Bibliothèque actualisée : " "$launcher_out" | tail -n 1)
  sync_count=${sync_line#Bibliothèque actualisée : }
  sync_count=${sync_count%% *}
}

# filter_library WINDOW TEXT: types TEXT into the library window's filter
# box (it has the focus), then Down moves into the table, on its first row.
filter_library() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool type --delay 50 --window "$1" "$2"
  sleep 1
  xdotool key --window "$1" Down
  sleep 1
}

# The launch record: it exists while a launch is in progress.
launch_record=$home/.config/TorvaneDemoLauncher.launch

# The sandbox's valley demo (demo_path) played by a game that closes at once
# after rewriting base/etqwconfig.cfg; with "Fermer après la démo" ticked the
# launcher ends by itself within $1 seconds, leaving no box. Sets before (the
# .cfg checksums taken just before the launch).
play_a_demo_the_game_closes_at_once() {
  demo_path=$game_user/base/demos/valley_1.4.ndm
  before=$(cfg_checksums)
  start_xvfb
  STANDIN_SECONDS=0 STANDIN_CFG=$game_user/base/etqwconfig.cfg start_launcher "$demo_path"
  wait_launcher_exit "$1"
  expect_no_more_boxes
}
