#!/usr/bin/env bash
# A demo of another game version is refused before anything is staged: the
# version box, then the problem box; the game is never started.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
write_ini CheckBox2=1
start_xvfb
start_launcher "$game_user/base/demos/volcano_1.2.ndm"

answer_box "Version du jeu : 1.4  Version de la démo : 1.2"
answer_box "Problème, merci d'envoyer le contenu de la console à " prefix
wait_until 60 "the log line \"Problème lors de la sauvegarde\"" has_log_line "Problème lors de la sauvegarde"
expect_log_line "Le version du jeu ne correspond pas avec la version de la démo"
expect_no_log_line "Lancement de la démo"
grep -q '^Sauvegarde de' "$launcher_out" && fail "a refused demo ran the backup pass"

# Give a wrongly started game time to write its log before looking.
sleep 1
[ ! -e "$standin_log" ] || fail "the game was started for a refused demo"
staged=$(find "$game_user" -name TorvaneDemo.ndm -o -name demo.cfg -o -name TorvaneSavCFG)
[ -z "$staged" ] || fail "a refused demo left: $staged"

# The launcher stays open and usable: a refused launch does not close it.
launcher_running || fail "the launcher ended after a refused demo"
main_window_up || fail "the main window is gone"
expect_no_more_boxes
stop_launcher
echo "PASS: version refused"
