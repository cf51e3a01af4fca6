#!/usr/bin/env bash
# A demo given on the command line is staged, played by the stand-in game and
# cleaned up after it, with the launcher's real timers; "Fermer après la démo"
# is ticked, so the launcher ends by itself.
#   launch-demo.sh CASE
source "$(dirname "$0")/e2e-lib.sh"

# CASE: demo (below the game user folder), mod text the demo gives, the mod's
# folder on disk, "Exécuter le demo.cfg" ticked, the .cfg file the game
# rewrites while it runs, and the game's expected arguments.
case ${1:-} in
  base)
    demo=base/demos/valley_1.4.ndm mod=Base mod_folder=base with_demo_cfg=1
    changed_cfg=base/etqwconfig.cfg
    expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg) ;;
  pigmod)
    demo=base/demos/pigmod_island_1.4.ndm mod=pigmod mod_folder=pigmod with_demo_cfg=1
    changed_cfg=pigmod/pigmod.cfg
    expected_args=(+set fs_game pigmod +playnetdemo TorvaneDemo.ndm +exec demo.cfg) ;;
  without-demo-cfg)
    demo=base/demos/valley_1.4.ndm mod=Base mod_folder=base with_demo_cfg=0
    changed_cfg=base/etqwconfig.cfg
    expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm) ;;
  latin1-name)
    # A name from an old archive: "défi" in Latin-1, not valid UTF-8.
    demo=$'base/demos/d\xe9fi_valley_1.4.ndm' copy_of=base/demos/valley_1.4.ndm
    mod=Base mod_folder=base with_demo_cfg=1
    changed_cfg=base/etqwconfig.cfg
    expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg) ;;
  *)
    echo "usage: $0 base|pigmod|without-demo-cfg|latin1-name" >&2
    exit 2 ;;
esac

make_sandbox
write_ini CheckBox2=1 "AvecDemoCFG=$with_demo_cfg"
demo_path=$game_user/$demo
[ -z "${copy_of:-}" ] || cp "$game_user/$copy_of" "$demo_path"
staged_cfg=$game_user/$mod_folder/demo.cfg
staged_demo=$game_user/$mod_folder/demos/TorvaneDemo.ndm
cfg_before=$work/cfg-before
cp "$game_user/$changed_cfg" "$cfg_before"

start_xvfb
# The console window must outlive the 10 s start delay by a few polls, with
# room for a loaded machine.
STANDIN_SECONDS=20 STANDIN_CFG=$game_user/$changed_cfg start_launcher "$demo_path"

# While the game runs, from its side: it was started as the game would be, the
# staged files are in place and it has rewritten its configuration.
wait_until 60 "the game's console window" eval 'console_window_up || ! launcher_running'
console_window_up || fail "the launcher ended before the game's console window showed"
wait_until 30 "the game to rewrite $changed_cfg" grep -Fq "$standin_cfg_text" "$game_user/$changed_cfg"
mapfile -t standin < "$standin_log"
[ "${standin[0]}" = "$game" ] || fail "the game ran in \"${standin[0]}\", not in the launcher's folder $game"
[ "${standin[*]:1}" = "${expected_args[*]}" ] && [ "$((${#standin[@]} - 1))" -eq "${#expected_args[@]}" ] \
  || fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
cmp -s "$game/demo.cfg" "$staged_cfg" || fail "demo.cfg is not staged in $mod_folder while the game runs"
cmp -s "$demo_path" "$staged_demo" || fail "the demo is not staged as $staged_demo while the game runs"
console_window_up || fail "the game's window closed before the staged files were checked"

wait_launcher_exit 120
expect_no_more_boxes

# The log from the launch on, line by line.
read_log_from_launch
i=$((start + 1))
polls=0
while [ "${log[$i]:-}" = "Le jeu est lancé ... $((polls + 1))" ]; do
  polls=$((polls + 1))
  i=$((i + 1))
done
[ "$polls" -ge 2 ] || fail "expected numbered lines \"Le jeu est lancé ... 1\", \"... 2\" after the launch, got \"${log[$((start + 1))]:-}\" after $polls"
[ "${log[$i]:-}" = "Le jeu est fermé, lancement de la restauration ..." ] \
  || fail "after the polls: \"${log[$i]:-}\", expected \"Le jeu est fermé, lancement de la restauration ...\""
i=$((i + 1))

# The restore pass: every backed-up .cfg file, tried then copied back.
backup=$game_user/TorvaneSavCFG
cfg_files=(autoexec.cfg base/binds.cfg base/etqwconfig.cfg pigmod/pigmod.cfg)
restored=()
while [[ "${log[$i]:-}" == "Tentative de restauration de $backup/"* ]]; do
  file=${log[$i]#"Tentative de restauration de $backup/"}
  [ "${log[$((i + 1))]:-}" = "Restauration de : $game_user/$file réussie" ] \
    || fail "after \"${log[$i]}\": \"${log[$((i + 1))]:-}\", expected \"Restauration de : $game_user/$file réussie\""
  restored+=("$file")
  i=$((i + 2))
done
[ "$(printf '%s\n' "${restored[@]}" | sort)" = "$(printf '%s\n' "${cfg_files[@]}")" ] \
  || fail "restored (${restored[*]}), expected (${cfg_files[*]})"
expected_tail=(
  "Restauration de ${#cfg_files[@]} fichiers"
  "Effacement de $game/demo.cfg réussi"
  "Effacement de la démo $demo_path dans le répertoire $game_user/$mod/demos/TorvaneDemo.ndm réussi"
)
[ "$(printf '%s\n' "${log[@]:$i}")" = "$(printf '%s\n' "${expected_tail[@]}")" ] \
  || fail "the log ends with:
$(printf '%s\n' "${log[@]:$i}")
expected:
$(printf '%s\n' "${expected_tail[@]}")"

# Afterwards: nothing staged is left, the game's changes to its configuration
# are undone, and the mod text named the existing folder without making one.
[ ! -e "$staged_cfg" ] || fail "$staged_cfg is still there"
[ ! -e "$staged_demo" ] || fail "$staged_demo is still there"
cmp -s "$cfg_before" "$game_user/$changed_cfg" || fail "$changed_cfg is not back to its content from before the launch"
if [ "$mod" != "$mod_folder" ]; then
  [ ! -e "$game_user/$mod" ] || fail "the launcher made a folder $mod beside $mod_folder"
fi

# The close after the demo saved the controls: the browser's folder of a
# first run is the game's base/demos.
grep -Fxq "RepPerso=$game_user/base/demos" "$ini" || fail "the saved RepPerso is not $game_user/base/demos"
grep -Fxq "AvecDemoCFG=$with_demo_cfg" "$ini" || fail "the saved AvecDemoCFG is not $with_demo_cfg"
echo "PASS: $1 ($polls polls)"
