#!/usr/bin/env bash
# A launch is abandoned (launcher and game killed together); then two
# launchers start at the same instant, each with a demo, as Windows starts
# one per file when two demos are opened at once. Exactly one takes up the
# abandoned launch and exactly one game starts; every .cfg file ends byte for
# byte as before, no record is left and no problem box shows. Repeated, as
# the race may go either way.
source "$(dirname "$0")/e2e-lib.sh"

rounds=${1:-3}
make_sandbox
write_ini CheckBox2=1
before=$(cfg_checksums)
start_xvfb

game_ended() {
  [ ! -e "/proc/$1" ] || [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

for round in $(seq "$rounds"); do
  # The abandoned launch: the game has rewritten a .cfg when both are killed.
  launcher_out=$work/abandoned-$round.out
  STANDIN_SECONDS=60 STANDIN_CFG=$game_user/base/etqwconfig.cfg \
    start_launcher "$game_user/base/demos/valley_1.4.ndm"
  wait_until 40 "the game's console window" console_window_up
  wait_until 15 "the game to rewrite its configuration" \
    grep -Fq "$standin_cfg_text" "$game_user/base/etqwconfig.cfg"
  game_pid=$(recorded_process_id game)
  [ -n "$game_pid" ] || fail "the launch record names no game: $(cat "$launch_record")"
  kill -KILL "$launcher_pid" "$game_pid"
  wait "$launcher_pid" 2>/dev/null || true
  launcher_pid=
  wait_until 30 "the game to end" game_ended "$game_pid"

  # Two launchers at the same instant.
  first_out=$work/first-$round.out
  second_out=$work/second-$round.out
  launcher_out=$first_out STANDIN_SECONDS=3 STANDIN_CFG=$game_user/base/etqwconfig.cfg \
    start_launcher "$game_user/base/demos/valley_1.4.ndm"
  first_pid=$launcher_pid
  launcher_out=$second_out STANDIN_SECONDS=3 STANDIN_CFG=$game_user/base/etqwconfig.cfg \
    start_launcher "$game_user/base/demos/ark_salvage_1.4.ndm"
  second_pid=$launcher_pid
  launcher_pid=

  answer_boxes_until_ended 120 "round $round" "$first_pid" "$second_pid"
  expect_one_takeover_one_game "round $round" "$first_out" "$second_out"
  if grep -q "Problème, merci\|a échoué en partie" "$messages"; then
    fail "round $round: a problem box: $(grep "Problème, merci\|a échoué en partie" "$messages")"
  fi
  expect_files_as_before "$before"
  echo "round $round: one takeover, one game"
done
# Every box said what the issue expects: a recovery, a demo refused while the
# other launcher's game played, or (when the other launcher had already
# finished and launched) a demo refused during that launch.
while IFS= read -r text; do
  case $text in
    "Le lancement de la démo "*" ne s'était pas terminé. Vos fichiers .cfg ont été restaurés"*) ;;
    "Une démo est déjà en cours de lecture"*) ;;
    *) fail "unexpected message box: $text" ;;
  esac
done < "$messages"
echo "PASS: two launchers on an abandoned launch, $rounds rounds"
