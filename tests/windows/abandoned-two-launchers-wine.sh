#!/usr/bin/env bash
# The Windows program under Wine on an abandoned launch: a launch is
# abandoned (launcher and game ended as by the task manager, TerminateProcess,
# once the game has rewritten a .cfg); then two launchers start at the same
# instant, each with a demo, as Windows starts one per file when two demos
# are opened at once. Exactly one takes up the abandoned launch and exactly
# one game starts; the other launcher refuses its demo with its message; every
# .cfg file ends byte for byte as before, no record is left, and the only
# boxes are the recovery's and the refusal's. Repeated, as the race may go
# either way.
#
#   abandoned-two-launchers-wine.sh BUILD_DIR [ROUNDS]
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { echo "usage: $0 BUILD_DIR [ROUNDS]" >&2; exit 2; }
rounds=${2:-3}
source "$(dirname "$0")/wine-e2e.sh" "$1" abandoned-two-launchers

prepare_wine_prefix
export DISPLAY=$display
write_ini CheckBox2=1 AvecDemoCFG=1
before=$(cfg_checksums)
win_demos="$win_game_user\\base\\demos"

for round in $(seq "$rounds"); do
  # The abandoned launch: the game has rewritten a .cfg when both are ended.
  launcher_out=$work/abandoned-$round.out
  launcher_err=$work/abandoned-$round.err
  failure_files=("$launcher_out" "$launcher_err" "$launch_record")
  standin_seconds=120 start_launcher "$win_demos\\valley_1.4.ndm"
  wait_until 90 "the game's console window" window_up "$console_title"
  wait_until 30 "the game to rewrite its configuration" \
    grep -Fq "$standin_cfg_text" "$game_user/base/etqwconfig.cfg"
  launcher_id=$(recorded_process_id launcher)
  game_id=$(recorded_process_id game)
  [ -n "$launcher_id" ] && [ -n "$game_id" ] ||
    fail "the launch record names no launcher or no game: $(cat "$launch_record")"
  "$wine_run" taskkill /F /PID "$launcher_id" /PID "$game_id" >/dev/null 2>&1 ||
    fail "taskkill could not end the launcher $launcher_id and the game $game_id"
  wait_until 60 "the launcher to end" eval '! kill -0 "$launcher_pid" 2>/dev/null'
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=
  wait_until 60 "the game's console window to go" eval '! window_up "$console_title"'

  # Two launchers at the same instant.
  first_out=$work/first-$round.out
  second_out=$work/second-$round.out
  failure_files=("$first_out" "$second_out" "$launch_record")
  launcher_out=$first_out launcher_err=$work/first-$round.err standin_seconds=3 \
    start_launcher "$win_demos\\valley_1.4.ndm"
  first_pid=$launcher_pid
  launcher_out=$second_out launcher_err=$work/second-$round.err standin_seconds=3 \
    start_launcher "$win_demos\\ark_salvage_1.4.ndm"
  second_pid=$launcher_pid
  launcher_pid=

  boxes_before=$answered_boxes
  answer_boxes_until_ended 300 "round $round" "$first_pid" "$second_pid"
  expect_one_takeover_one_game "round $round" "$first_out" "$second_out"
  # Without a reader of the boxes' texts here, the logs and the count of
  # boxes tell them: the recovery's box, and the refusal's, which is logged.
  refusals=$(cat "$first_out" "$second_out" | tr -d '\r' | grep -c "^Une démo est déjà en cours de lecture" || true)
  [ "$refusals" -eq 1 ] || fail "round $round: $refusals launchers refused their demo"
  boxes=$((answered_boxes - boxes_before))
  [ "$boxes" -eq 2 ] || fail "round $round: $boxes message boxes, not the recovery's and the refusal's"
  expect_files_as_before "$before"
  echo "round $round: one takeover, one game, one refusal"
done
echo "PASS: two Windows launchers on an abandoned launch under Wine, $rounds rounds"
