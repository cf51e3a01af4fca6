#!/usr/bin/env bash
# A demo played from inside an archive, end to end: the sandbox's second root
# ("Archives ETQW") holds a zip and a solid 7z of demos; the library window
# lists their demos; one of the 7z (after another demo in its solid block) is
# chosen with the keyboard and played with the stand-in game. The demo is
# written out as the staged demo, the game plays it, and once the game has
# closed the .cfg files are back byte for byte, the staged demo is gone and
# both archives are as they were, byte for byte.
source "$(dirname "$0")/e2e-lib.sh"

command -v bsdtar >/dev/null || fail "bsdtar is not installed (libarchive-tools: tools/install-deps.sh)"
expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg)

make_sandbox
[ -f "$home/.local/share/TorvaneDemoLauncher/bibliotheque.sqlite" ] \
  || fail "the sandbox has no catalogue: build the target libraryroot"
archives="$home/Archives ETQW"

# demo FILE MARKER...: random bytes with the marker texts among them.
demo() {
  local file=$1
  shift
  mkdir -p "$(dirname "$file")"
  { head -c 200000 /dev/urandom; printf '%s' "$@"; head -c 300000 /dev/urandom; } > "$file"
}
packed=$work/packed
demo "$packed/zip/e2ezip_ark_1.4.ndm" "ETQW 1.4" "maps/ark"
demo "$packed/7z/intro_1.4.ndm" "ETQW 1.4" "maps/canyon"
demo "$packed/7z/finale/e2e7z_valley_1.4.ndm" "ETQW 1.4" "maps/valley"
zip_archive="$archives/e2e finales.zip"
seven_archive="$archives/e2e finales.7z"
(cd "$packed/zip" && bsdtar --format zip -cf "$zip_archive" e2ezip_ark_1.4.ndm)
(cd "$packed/7z" && bsdtar --format 7zip -cf "$seven_archive" intro_1.4.ndm finale/e2e7z_valley_1.4.ndm)
cp "$zip_archive" "$work/zip-before"
cp "$seven_archive" "$work/7z-before"
played=$packed/7z/finale/e2e7z_valley_1.4.ndm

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
# Every demo file below both roots, and at least the three demos inside the
# test's archives.
files=$(find "$game_user" "$archives" -name '*.ndm' | wc -l)
[ "$sync_count" -ge $((files + 3)) ] \
  || fail "the library lists $sync_count demos: not the $files files and the archives' 3 demos ($sync_line)"
wait_until 30 "the library window to be painted" window_painted "$library"

# The filter box has the focus: the 7z's demo alone, Down onto it, Enter.
filter_library "$library" "e2e7z"
xdotool key --window "$library" Return

wait_until 60 "the game's console window" eval 'console_window_up || ! launcher_running'
console_window_up || fail "the game did not start from the archive (log: $(tail -n 3 "$launcher_out"))"
mapfile -t standin < "$standin_log"
[ "${standin[*]:1}" = "${expected_args[*]}" ] || fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
expect_log_line "Extraction de la démo finale/e2e7z_valley_1.4.ndm de l'archive $seven_archive dans le répertoire $staged_named réussie"
cmp -s "$played" "$staged" || fail "the staged demo is not the archive's demo byte for byte"

wait_launcher_exit 120
expect_no_more_boxes
expect_log_line "Effacement de la démo finale/e2e7z_valley_1.4.ndm extraite de l'archive $seven_archive dans le répertoire $staged_named réussi"
cmp -s "$work/cfg-before" "$changed_cfg" || fail "etqwconfig.cfg, which the game rewrote, is not back byte for byte"
expect_files_as_before "$before"
cmp -s "$work/zip-before" "$zip_archive" || fail "the zip archive changed"
cmp -s "$work/7z-before" "$seven_archive" || fail "the 7z archive changed"
echo "PASS: played a demo from inside a solid 7z archive of the library's second root"
