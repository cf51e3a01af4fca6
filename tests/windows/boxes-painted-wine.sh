#!/usr/bin/env bash
# Message boxes and drop-down lists under Wine are painted, not black, as the
# X server shows them: in a fresh Wine prefix without a window manager, at the
# given screen resolution. A demo of another version given on the command
# line is refused with two boxes over the launcher's main window (the version
# box, then the problem box); each must be painted before it is answered.
# Then box_probe opens a combo box's list over its main window, which must be
# painted too. The pictures of the boxes and of the list are kept.
#
#   boxes-painted-wine.sh BUILD_DIR DPI PICTURE_FOLDER
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 BUILD_DIR DPI PICTURE_FOLDER" >&2; exit 2; }
dpi=$2
pictures=$3
source "$(dirname "$0")/wine-e2e.sh" "$1" "boxes-$dpi-dpi"

readonly box_title='^Torvane DemoLauncher$'
mkdir -p "$pictures"

# expect_painted WINDOW WHAT PICTURE_NAME: waits until WINDOW is painted; its
# last picture is kept under PICTURE_NAME either way.
expect_painted() {
  local window=$1 what=$2 name=$3 deadline=$((SECONDS + 30))
  until window_painted "$window"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      pnmtopng < "$work/window.ppm" > "$pictures/$name" 2>/dev/null || true
      fail "$what stayed black at $dpi dpi for 30 s ($(ppm_black_percent "$work/window.ppm")% black; picture $pictures/$name)"
    fi
    sleep 0.2
  done
  pnmtopng < "$work/window.ppm" > "$pictures/$name"
}

# answer_painted_box WHAT PICTURE_NAME: waits for the next box, checks that it
# is painted and presses Return in it until it closes (without a window
# manager the box gets the keyboard focus by hand; a key that arrives before
# it is ready is lost).
answer_painted_box() {
  local what=$1 name=$2 box tries
  wait_until 90 "$what" window_up "$box_title"
  box=$(visible_windows "$box_title" | head -n 1)
  expect_painted "$box" "$what" "$name"
  for tries in $(seq 30); do
    DISPLAY=$display xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      DISPLAY=$display xwininfo -id "$box" 2>/dev/null | grep -q 'Map State: IsViewable' || return 0
      sleep 0.1
    done
  done
  fail "$what did not close on Return"
}

# ------------------------------------------------------------ the prefix
prepare_wine_prefix "$dpi"
start_launcher "$win_game_user\\base\\demos\\volcano_1.2.ndm"

# ------------------------------------------------------------ the boxes
wait_until 60 "the launcher's window" window_up "$launcher_title"
answer_painted_box "the version box" "version-box-$dpi-dpi.png"
answer_painted_box "the problem box" "problem-box-$dpi-dpi.png"
tr -d '\r' < "$launcher_out" | grep -Fxq "Le version du jeu ne correspond pas avec la version de la démo" ||
  fail "the launcher did not refuse the demo of another version"

# ------------------------------------------------------------ a drop-down list
# Qt's list alone: box_probe opens its combo box's list over its main window,
# as the drive box's list opens over the launcher's. The launcher, killed
# here, is no failure.
end_launcher || true
(exec "$wine_run" "$build/tests/windows/box_probe.exe" --list >"$launcher_out" 2>"$launcher_err") &
launcher_pid=$!
# The list's window has the program's name for title.
wait_until 60 "the probe's list" window_up '^box_probe$'
expect_painted "$(visible_windows '^box_probe$' | head -n 1)" "the drop-down list" "drop-down-list-$dpi-dpi.png"
echo "PASS: at $dpi dpi the two boxes and the drop-down list are painted; pictures in $pictures"
