#!/usr/bin/env bash
# A launch record left by something else, or damaged, is never followed for
# deletions beyond the two files a launch stages, and never blocks a launch:
#   player-files  it names the player's autoexec.cfg and base/binds.cfg as staged
#   outside-file  it names a file outside the game folders as staged
#   dotdot-mod    its mod is "../base", which would stage above the game folder
#   folder        the record is a folder
# The next start says so, deletes none of them, and the demo it was given is
# launched and cleaned up as usual.
source "$(dirname "$0")/e2e-lib.sh"

case_name=${1:?player-files, outside-file, dotdot-mod or folder}
make_sandbox
write_ini CheckBox2=1
outside=$sandbox/outside.txt
above="$home/Documents/id Software/base/demo.cfg"
printf 'not the game'"'"'s\n' > "$outside"
mkdir -p "${above%/*}"
printf 'a file above the game folder\n' > "$above"
before=$(cfg_checksums)
kept_before=$(sha256sum "$outside" "$above")

# A record of a launcher long gone (its start time matches no process), whose
# game may have run: its backup was made, of no file.
write_record() {
  local mod=$1
  shift
  mkdir -p "${launch_record%/*}"
  {
    echo "TorvaneDemoLauncher launch record 2"
    echo "launcher=999999 1"
    echo "started=2024-05-01 21:30:00"
    echo "mesdocs=$home/Documents"
    echo "moddemo=$mod"
    echo "repjeu=$game/"
    echo "nomdemo=$game_user/base/demos/valley_1.4.ndm"
    echo "recursive=1"
    echo "playerdemocfg=0"
    echo "backupmade=1"
    local staged
    for staged in "$@"; do echo "staged=$staged"; done
    echo "game=0 0"
    echo "end"
  } > "$launch_record"
}
case $case_name in
  player-files) write_record base "$game_user/autoexec.cfg" "$game_user/base/binds.cfg" ;;
  outside-file) write_record base "$outside" ;;
  dotdot-mod) write_record ../base "$above" ;;
  folder) mkdir -p "$launch_record/inside" ;;
  *) fail "unknown case $case_name" ;;
esac

start_xvfb
STANDIN_SECONDS=3 STANDIN_CFG=$game_user/base/etqwconfig.cfg \
  start_launcher "$game_user/base/demos/ark_salvage_1.4.ndm"
if [ "$case_name" = folder ]; then
  answer_box "Le suivi de lancement $launch_record est illisible, il est ignoré : il est mis de côté sous $launch_record.illisible-" prefix
else
  answer_box "Le suivi du lancement de la démo $game_user/base/demos/valley_1.4.ndm nomme ce qu'un lancement ne copie jamais (" prefix
  answer_box "Le lancement de la démo $game_user/base/demos/valley_1.4.ndm du 2024-05-01 21:30:00 ne s'était pas terminé. Vos fichiers .cfg ont été restaurés"  prefix
fi
wait_until 40 "the game's console window" console_window_up
wait_launcher_exit 90
expect_log_line "Lancement de la démo"
[ "$(sha256sum "$outside" "$above")" = "$kept_before" ] || fail "a file outside the staged pair changed"
expect_files_as_before "$before"
expect_no_more_boxes
echo "PASS: odd record ($case_name)"
