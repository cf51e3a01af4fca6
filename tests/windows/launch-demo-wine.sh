#!/usr/bin/env bash
# The Windows program end to end under Wine. In a fresh Wine prefix with its
# own X server: the installed game version in the registry (written with
# Wine's reg), the sandbox's .cfg files and demos in the Wine user's
# Documents (and two links of the game user folder to itself), C:\Game
# holding TorvaneDemoLauncher.exe, its icon, demo.cfg and
# the Windows stand-in game as etqw.exe, and "Fermer après la démo" saved as
# ticked in %APPDATA%\TorvaneDemoLauncher.ini. A demo given on the command
# line is staged and played by the stand-in; the launcher sees the game's
# console window come and go, restores the .cfg file the game rewrote, removes
# what it staged, saves its settings and ends by itself. A screenshot of the
# screen with the launcher's window is kept.
#
#   launch-demo-wine.sh BUILD_DIR SCREENSHOT_PNG
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR SCREENSHOT_PNG" >&2; exit 2; }
screenshot=$2
source "$(dirname "$0")/wine-e2e.sh" "$1" wine-e2e

failure_files=("$launcher_out" "$launcher_err" "$standin_log")

# ------------------------------------------------------------ the prefix
prepare_wine_prefix
printf '[Form1]\r\nCheckBox2=1\r\nAvecDemoCFG=1\r\n' > "$appdata/TorvaneDemoLauncher.ini"

changed_cfg=$game_user/base/etqwconfig.cfg
cp "$changed_cfg" "$work/cfg-before"
# Two links to the game user folder itself, which Wine shows as plain
# folders: the walks know the folder again by its identity, name each link
# once and end.
ln -s . "$game_user/loop1"
ln -s . "$game_user/loop2"
staged_cfg=$game_user/base/demo.cfg
staged_demo=$game_user/base/demos/TorvaneDemo.ndm
demo=$game_user/base/demos/valley_1.4.ndm
win_demo="$win_game_user\\base\\demos\\valley_1.4.ndm"

# ------------------------------------------------------------ the run
# The console window must outlive the ten seconds' start delay by a few polls.
STANDIN_SECONDS=16 STANDIN_CFG="$win_game_user\\base\\etqwconfig.cfg" start_wine_launcher "$win_demo"

# The launcher's lines end with CR LF under Wine.
has_log_line() {
  tr -d '\r' < "$launcher_out" | grep -Fxq -- "$1"
}

wait_until 60 "the launcher's window" window_up "$launcher_title"
wait_until 30 "the game's console window" window_up "$console_title"

# While the game runs, from its side: it was started in C:\Game with the
# playback command line, the staged files are in place and it has rewritten
# its configuration.
wait_until 10 "the game to rewrite base/etqwconfig.cfg" grep -Fq "$standin_cfg_text" "$changed_cfg"
mapfile -t standin < <(tr -d '\r' < "$standin_log")
[ "${standin[0]}" = 'C:\Game' ] || fail "the game ran in \"${standin[0]}\", not in C:\\Game"
expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg)
[ "${standin[*]:1}" = "${expected_args[*]}" ] && [ "$((${#standin[@]} - 1))" -eq "${#expected_args[@]}" ] ||
  fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
cmp -s "$game/demo.cfg" "$staged_cfg" || fail "demo.cfg is not staged in base while the game runs"
cmp -s "$demo" "$staged_demo" || fail "the demo is not staged as $staged_demo while the game runs"

# The launcher has seen the game's window: the screenshot is taken while both are up.
wait_until 30 "the launcher to see the game's window" has_log_line "Le jeu est lancé ... 1"
mkdir -p "$(dirname "$screenshot")"
xwd -root -silent -display "$display" | xwdtopnm 2>/dev/null | pnmtopng > "$screenshot.part"
mv "$screenshot.part" "$screenshot"
window_up "$console_title" || fail "the game's window closed before the screenshot"

# The game ends; the launcher notices, cleans up and closes itself.
deadline=$((SECONDS + 60))
while kill -0 "$launcher_pid" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the launcher did not exit by itself within 60 s of the screenshot"
  sleep 0.2
done
status=0
wait "$launcher_pid" || status=$?
launcher_pid=
[ "$status" -eq 0 ] || fail "the launcher exited with status $status"

# ------------------------------------------------------------ afterwards
for line in "Lancement de la démo" "Le jeu est fermé, lancement de la restauration ..." \
  "Restauration de : $win_game_user\\base\\etqwconfig.cfg réussie" \
  "$win_game_user\\loop1 mène à un dossier déjà parcouru : ignoré" \
  "$win_game_user\\loop2 mène à un dossier déjà parcouru : ignoré" \
  "Effacement de C:\\Game\\demo.cfg réussi" \
  "Effacement de la démo $win_demo dans le répertoire $win_game_user\\Base\\demos\\TorvaneDemo.ndm réussi"; do
  has_log_line "$line" || fail "the log lacks the line \"$line\""
done
cmp -s "$work/cfg-before" "$changed_cfg" || fail "base/etqwconfig.cfg is not back to its bytes from before the launch"
[ ! -e "$staged_cfg" ] || fail "$staged_cfg is still there"
[ ! -e "$staged_demo" ] || fail "$staged_demo is still there"
ini=$appdata/TorvaneDemoLauncher.ini
tr -d '\r' < "$ini" | grep -Fxq "RepPerso=$win_game_user\\base\\demos" ||
  fail "the saved RepPerso is not $win_game_user\\base\\demos: $(cat "$ini")"
tr -d '\r' < "$ini" | grep -Fxq "CheckBox2=1" || fail "the saved CheckBox2 is not 1"
echo "PASS: the launcher under Wine played, watched and cleaned up; screenshot $screenshot"
