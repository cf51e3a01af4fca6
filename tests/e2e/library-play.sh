#!/usr/bin/env bash
# The library window end to end: opened from the main window with the mouse,
# it lists the sandbox's library (both roots), a filter typed in it narrows
# the table to a demo and its copy, Down chooses the first (the copy in the
# second root, outside the game user folder) and Enter plays it through the
# main window's launch with the stand-in game; the .cfg files come back byte
# for byte. A screenshot of the library window, the demo chosen, is kept:
#   library-play.sh [SCREENSHOT.png]
source "$(dirname "$0")/e2e-lib.sh"
source "$(dirname "$0")/../demo-count.sh"

screenshot=${1:-$E2E_BUILD_DIR/test-artifacts/library-window.png}
expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg)

make_sandbox
[ -f "$home/.local/share/TorvaneDemoLauncher/bibliotheque.sqlite" ] \
  || fail "the sandbox has no catalogue: build the target libraryroot"
# "Fermer après la démo": the launcher ends by itself once it has cleaned up.
write_ini CheckBox2=1 AvecDemoCFG=1
before=$(cfg_checksums)
changed_cfg=$game_user/base/etqwconfig.cfg
demo="$home/Archives ETQW/copies/valley_1.4.ndm"
cp "$changed_cfg" "$work/cfg-before"

start_xvfb
STANDIN_SECONDS=20 STANDIN_CFG=$changed_cfg start_launcher
wait_until 60 "the main window" eval 'main_window_up || ! launcher_running'
main=$(windows_named "$window_caption" | head -n 1)
[ -n "$main" ] || fail "the launcher ended before its window showed"
wait_until 30 "the main window to be painted" window_painted "$main"

# The "Bibliothèque…" button at the right of the pages' tabs, its right edge at the
# window's (about 360,129 with a size of 89x21 here): a point near its right end.
xdotool mousemove --sync --window "$main" 425 139 click 1
wait_until 60 "the library window" eval '[ -n "$(windows_named "$library_title")" ]'
library=$(windows_named "$library_title" | head -n 1)
wait_library_sync
# The sandbox's library: every demo below both roots, the unreadable one
# too, and each demo inside the archives there.
demo_files=$(demo_count "$game_user" "$home/Archives ETQW")
[ "$sync_count" -eq "$demo_files" ] || fail "the library lists $sync_count demos, expected the $demo_files below both roots ($sync_line)"
wait_until 30 "the library window to be painted" window_painted "$library"

# The filter box has the focus: type, Down into the table (its first row),
# the screenshot, then Enter plays that row.
filter_library "$library" "valley_1.4"
mkdir -p "$(dirname "$screenshot")"
"$E2E_BUILD_DIR/tools/screenshot/screenshot" "$screenshot" "$library" || fail "no screenshot of the library window"
xdotool key --window "$library" Return

wait_until 60 "the game's console window" eval 'console_window_up || ! launcher_running'
console_window_up || fail "the game did not start from the library (log: $(tail -n 3 "$launcher_out"))"
mapfile -t standin < "$standin_log"
[ "${standin[*]:1}" = "${expected_args[*]}" ] || fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
grep -Fq "Copie de la démo $demo dans le répertoire " "$launcher_out" || fail "the launch did not copy $demo"

wait_launcher_exit 120
expect_no_more_boxes
cmp -s "$work/cfg-before" "$changed_cfg" || fail "etqwconfig.cfg, which the game rewrote, is not back byte for byte"
expect_files_as_before "$before"
echo "PASS: played $demo from the library ($sync_count demos); screenshot $screenshot"
