#!/usr/bin/env bash
# A game that closes at once, long before the first poll ten seconds after
# the launch, is cleaned up at that poll: its files come back and the
# launcher, with "Fermer après la démo" ticked, ends by itself.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
write_ini CheckBox2=1
play_a_demo_the_game_closes_at_once 60

read_log_from_launch
[ "${log[$((start + 1))]:-}" = "Le jeu est fermé, lancement de la restauration ..." ] \
  || fail "after the launch: \"${log[$((start + 1))]:-}\", expected the restoration at the first poll"
expect_log_line "Effacement de la démo $demo_path dans le répertoire $game_user/Base/demos/TorvaneDemo.ndm réussi"
expect_files_as_before "$before"
echo "PASS: game that exits at once"
