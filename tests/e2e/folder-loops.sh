#!/usr/bin/env bash
# Links that lead back into the game user folder (two to "." and one to the
# folder that holds it) hang no walk: the launcher starts and its sweep of
# abandoned temporary files ends, a launch backs each .cfg file up once and
# restores it, and with "Fermer après la démo" ticked the launcher ends by
# itself.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
write_ini CheckBox2=1
ln -s . "$game_user/loop1"
ln -s . "$game_user/loop2"
ln -s ../.. "$game_user/base/up"
abandoned=$game_user/~torvane-7ffffff0-1234-0.tmp
echo "left by a killed launcher" > "$abandoned"
play_a_demo_the_game_closes_at_once 90

[ "$(grep -Fxc "Effacement du fichier temporaire abandonné $abandoned réussi" "$launcher_out")" = 1 ] \
  || fail "the abandoned temporary file is not removed exactly once"
for link in loop1 loop2 base/up; do
  expect_log_line "$game_user/$link mène à un dossier déjà parcouru : ignoré"
done
expect_log_line "Sauvegarde de 4 fichiers"
expect_log_line "Restauration de 4 fichiers"
copies=$(cd "$game_user/TorvaneSavCFG" && find . -type f | sort)
[ "$copies" = "$(printf '%s\n' ./autoexec.cfg ./base/binds.cfg ./base/etqwconfig.cfg ./pigmod/pigmod.cfg)" ] \
  || fail "the backup folder holds:
$copies"
expect_files_as_before "$before"
for link in loop1 loop2 base/up; do
  [ -L "$game_user/$link" ] || fail "the link $link is gone"
done
echo "PASS: folder loops"
