#!/usr/bin/env bash
# A game that closes at once, long before the first poll ten seconds after
# the launch, is cleaned up at that poll: its files come back and the
# launcher, with "Fermer après la démo" ticked, ends by itself.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
write_ini CheckBox2=1
demo_path=$game_user/base/demos/valley_1.4.ndm
before=$(cfg_checksums)

start_xvfb
STANDIN_SECONDS=0 STANDIN_CFG=$game_user/base/etqwconfig.cfg start_launcher "$demo_path"
wait_launcher_exit 60
expect_no_more_boxes

read_log_from_launch
[ "${log[$((start + 1))]:-}" = "Le jeu est fermé, lancement de la restauration ..." ] \
  || fail "after the launch: \"${log[$((start + 1))]:-}\", expected the restoration at the first poll"
expect_log_line "Effacement de la démo $demo_path dans le répertoire $game_user/Base/demos/TorvaneDemo.ndm réussi"
expect_files_as_before "$before"
echo "PASS: game that exits at once"
