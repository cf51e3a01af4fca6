#!/usr/bin/env bash
# The library window end to end: opened from the main window with the mouse,
# it lists the sandbox's library (both roots), a filter typed in it narrows
# the table, and Enter plays the demo through the main window's launch with
# the stand-in game; the .cfg files come back byte for byte. A screenshot of
# the library window is kept:
#   library-play.sh [SCREENSHOT.png]
source "$(dirname "$0")/e2e-lib.sh"

screenshot=${1:-$E2E_BUILD_DIR/test-artifacts/library-window.png}
library_title="Bibliothèque des démos - Torvane DemoLauncher"
demo=pigmod/demos/pigmod_canyon_1.4.ndm
expected_args=(+set fs_game pigmod +playnetdemo TorvaneDemo.ndm +exec demo.cfg)

make_sandbox
[ -f "$home/.local/share/TorvaneDemoLauncher/bibliotheque.sqlite" ] \
  || fail "the sandbox has no catalogue: build the target libraryroot"
# "Fermer après la démo": the launcher ends by itself once it has cleaned up.
write_ini CheckBox2=1 AvecDemoCFG=1
before=$(cfg_checksums)
changed_cfg=$game_user/pigmod/pigmod.cfg
cp "$changed_cfg" "$work/cfg-before"

start_xvfb
STANDIN_SECONDS=20 STANDIN_CFG=$changed_cfg start_launcher
wait_until 60 "the main window" eval 'main_window_up || ! launcher_running'
main=$(windows_named "$window_caption" | head -n 1)
[ -n "$main" ] || fail "the launcher ended before its window showed"
wait_until 30 "the main window to be painted" window_painted "$main"

# The "Bibliothèque…" button on the banner, 6,92 with a size of 110x23.
xdotool mousemove --sync --window "$main" 60 103 click 1
wait_until 60 "the library window" eval '[ -n "$(windows_named "$library_title")" ]'
library=$(windows_named "$library_title" | head -n 1)
wait_until 120 "the library's sync (its log line)" eval 'grep -q "^Bibliothèque actualisée : " "$launcher_out"'
line=$(grep "^Bibliothèque actualisée : " "$launcher_out" | tail -n 1)
count=${line#Bibliothèque actualisée : }
count=${count%% *}
# The sandbox's library: a few hundred demos below both roots.
[ "$count" -ge 300 ] || fail "the library lists $count demos, expected the sandbox's few hundred ($line)"
wait_until 30 "the library window to be painted" window_painted "$library"
mkdir -p "$(dirname "$screenshot")"
"$E2E_BUILD_DIR/tools/screenshot/screenshot" "$screenshot" "$library" || fail "no screenshot of the library window"

# The filter box has the focus: type, then Enter plays the first row shown.
xdotool windowfocus --sync "$library" 2>/dev/null || true
xdotool type --delay 50 --window "$library" "pigmod_canyon"
sleep 1
xdotool windowfocus --sync "$library" key --window "$library" Return

wait_until 60 "the game's console window" eval 'console_window_up || ! launcher_running'
console_window_up || fail "the game did not start from the library (log: $(tail -n 3 "$launcher_out"))"
mapfile -t standin < "$standin_log"
[ "${standin[*]:1}" = "${expected_args[*]}" ] || fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
grep -Fxq "Copie de la démo $game_user/$demo dans le répertoire $game_user/pigmod/demos/TorvaneDemo.ndm réussie" "$launcher_out" \
  || fail "the launch did not copy $demo"

wait_launcher_exit 120
expect_no_more_boxes
cmp -s "$work/cfg-before" "$changed_cfg" || fail "pigmod.cfg is not back byte for byte"
expect_files_as_before "$before"
echo "PASS: played $demo from the library ($count demos); screenshot $screenshot"
