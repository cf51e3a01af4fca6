#!/usr/bin/env bash
# The launcher is killed (SIGKILL) while the game plays the demo; the game
# plays on and closes. The next start of the launcher finishes the launch:
# every .cfg file is back byte for byte, the player's own demo.cfg among
# them, and nothing staged is left.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
printf 'bind "F5" "say my own script"\n' > "$game_user/base/demo.cfg"
demo_path=$game_user/base/demos/valley_1.4.ndm
before=$(cfg_checksums)

start_xvfb
STANDIN_SECONDS=12 STANDIN_CFG=$game_user/base/etqwconfig.cfg start_launcher "$demo_path"
wait_until 40 "the game's console window" console_window_up
wait_until 15 "the game to rewrite its configuration" \
  grep -Fq "$standin_cfg_text" "$game_user/base/etqwconfig.cfg"
[ -f "$launch_record" ] || fail "no launch record while the game runs"
game_pid=$(recorded_process_id game)
[ -n "$game_pid" ] || fail "the launch record names no game: $(cat "$launch_record")"

kill -KILL "$launcher_pid"
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=
# Ended, or ended and not yet reaped by its new parent.
game_ended() {
  [ ! -e "/proc/$game_pid" ] || [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$game_pid/stat" 2>/dev/null)" = Z ]
}
wait_until 60 "the game to close" game_ended
cmp -s "$game/demo.cfg" "$game_user/base/demo.cfg" || fail "the staged demo.cfg is not in place after the kill"
[ -e "$game_user/base/demos/TorvaneDemo.ndm" ] || fail "the staged demo is not in place after the kill"

mv "$launcher_out" "$work/killed.out"
start_launcher
answer_box "Le lancement de la démo $demo_path du " prefix
text=$(sed -n 1p "$messages")
[[ "$text" == *"ne s'était pas terminé. Vos fichiers .cfg ont été restaurés et les fichiers copiés pour la démo retirés." ]] \
  || fail "the recovery box says \"$text\""
wait_until 10 "the end of the recovery" eval '[ ! -e "$launch_record" ]'
grep -q "^Reprise du lancement inachevé de la démo $demo_path du " "$launcher_out" \
  || fail "the log does not say which launch it took over"
expect_log_line "Le jeu est fermé, lancement de la restauration ..."
expect_log_line "Remise en place du demo.cfg du joueur : $game_user/Base/demo.cfg réussie"
expect_log_line "Effacement de la démo $demo_path dans le répertoire $game_user/Base/demos/TorvaneDemo.ndm réussi"
expect_files_as_before "$before"
launcher_running || fail "the launcher ended after the recovery"
expect_no_more_boxes
stop_launcher
echo "PASS: launcher killed during the game"
