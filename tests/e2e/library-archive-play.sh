#!/usr/bin/env bash
# A demo played from inside an archive, end to end: the sandbox's second root
# ("Archives ETQW") holds a zip and a solid 7z of demos; the library window
# lists their demos; one of the 7z is chosen with the keyboard and played with
# the stand-in game. The demo is written out as the staged demo, the game
# plays it, and once the game has closed the .cfg files are back byte for
# byte, the staged demo is gone and both archives are as they were, byte for
# byte.
source "$(dirname "$0")/e2e-lib.sh"
source "$(dirname "$0")/../demo-count.sh"

expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg)

make_sandbox
[ -f "$home/.local/share/TorvaneDemoLauncher/bibliotheque.sqlite" ] \
  || fail "the sandbox has no catalogue: build the target libraryroot"
archives="$home/Archives ETQW"
zip_archive="$archives/tournoi2008.zip"
seven_archive="$archives/vieilles demos.7z"
entry=vieilles/vieille_canyon_1.4.ndm
[ -f "$zip_archive" ] && [ -f "$seven_archive" ] || fail "the sandbox has no archives in $archives"
cp "$zip_archive" "$work/zip-before"
cp "$seven_archive" "$work/7z-before"
bsdtar -xOf "$seven_archive" "$entry" > "$work/played"
[ -s "$work/played" ] || fail "the sandbox's 7z has no $entry"

write_ini CheckBox2=1 AvecDemoCFG=1
before=$(cfg_checksums)
changed_cfg=$game_user/base/etqwconfig.cfg
cp "$changed_cfg" "$work/cfg-before"
# The staged demo, and its path as the launch logs it (in the mod "Base").
staged="$game_user/base/demos/TorvaneDemo.ndm"
staged_named="$game_user/Base/demos/TorvaneDemo.ndm"

start_xvfb
STANDIN_SECONDS=20 STANDIN_CFG=$changed_cfg start_launcher --bibliotheque
wait_until 60 "the library window" eval '[ -n "$(windows_named "$library_title")" ] || ! launcher_running'
library=$(windows_named "$library_title" | head -n 1)
[ -n "$library" ] || fail "the launcher ended before its library window showed"
wait_library_sync
# Every demo below both roots, each demo inside the archives there among them.
demos=$(demo_count "$game_user" "$archives")
[ "$sync_count" -eq "$demos" ] || fail "the library lists $sync_count demos, expected the $demos below both roots ($sync_line)"
wait_until 30 "the library window to be painted" window_painted "$library"

# The filter box has the focus: the 7z's demo alone, Down onto it, Enter.
filter_library "$library" "vieille_canyon"
xdotool key --window "$library" Return

wait_until 60 "the game's console window" eval 'console_window_up || ! launcher_running'
console_window_up || fail "the game did not start from the archive (log: $(tail -n 3 "$launcher_out"))"
mapfile -t standin < "$standin_log"
[ "${standin[*]:1}" = "${expected_args[*]}" ] || fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
expect_log_line "Extraction de la démo $entry de l'archive $seven_archive dans le répertoire $staged_named réussie"
cmp -s "$work/played" "$staged" || fail "the staged demo is not the archive's demo byte for byte"

wait_launcher_exit 120
expect_no_more_boxes
expect_log_line "Effacement de la démo $entry extraite de l'archive $seven_archive dans le répertoire $staged_named réussi"
cmp -s "$work/cfg-before" "$changed_cfg" || fail "etqwconfig.cfg, which the game rewrote, is not back byte for byte"
expect_files_as_before "$before"
cmp -s "$work/zip-before" "$zip_archive" || fail "the zip archive changed"
cmp -s "$work/7z-before" "$seven_archive" || fail "the 7z archive changed"
echo "PASS: played $entry from $seven_archive ($sync_count demos listed)"
