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
# launcher's window, taken while the game runs, is kept.
#
#   launch-demo-wine.sh BUILD_DIR SCREENSHOT_PNG
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR SCREENSHOT_PNG" >&2; exit 2; }
screenshot=$2
source "$(dirname "$0")/wine-e2e.sh" "$1" wine-e2e

# ------------------------------------------------------------ the prefix
prepare_wine_prefix
write_ini CheckBox2=1 AvecDemoCFG=1

changed_cfg=$game_user/base/etqwconfig.cfg
cp "$changed_cfg" "$work/cfg-before"
# Two links to the game user folder itself, which Wine shows as plain
# folders: the walks know the folder again by its identity, name each link
# once and end.
ln -s . "$game_user/loop1"
ln -s . "$game_user/loop2"
demo=$game_user/base/demos/valley_1.4.ndm
win_demo="$win_game_user\\base\\demos\\valley_1.4.ndm"

# ------------------------------------------------------------ the run
start_launcher "$win_demo"
wait_until 60 "the launcher's window" window_up "$launcher_title"
wait_until 30 "the game's console window" window_up "$console_title"
wait_until 10 "the game to rewrite base/etqwconfig.cfg" grep -Fq "$standin_cfg_text" "$changed_cfg"
expect_game_started_with_demo "$demo"

# The launcher has seen the game's window: the screenshot is taken while both are up.
wait_until 30 "the launcher to see the game's window" has_log_line "Le jeu est lancé ... 1"
main=$(visible_windows "$launcher_title" | head -n 1)
wait_until 30 "the launcher's window to be painted" window_painted "$main"
window_screenshot "$main" "$screenshot"
window_up "$console_title" || fail "the game's window closed before the screenshot"

# The game ends; the launcher notices, cleans up and closes itself.
expect_launcher_exits 60

# ------------------------------------------------------------ afterwards
expect_cleaned_up "$win_demo" "$work/cfg-before"
for line in "$win_game_user\\loop1 mène à un dossier déjà parcouru : ignoré" \
  "$win_game_user\\loop2 mène à un dossier déjà parcouru : ignoré"; do
  has_log_line "$line" || fail "the log lacks the line \"$line\""
done
tr -d '\r' < "$ini" | grep -Fxq "RepPerso=$win_game_user\\base\\demos" ||
  fail "the saved RepPerso is not $win_game_user\\base\\demos: $(cat "$ini")"
tr -d '\r' < "$ini" | grep -Fxq "CheckBox2=1" || fail "the saved CheckBox2 is not 1"
echo "PASS: the launcher under Wine played, watched and cleaned up; screenshot $screenshot"
