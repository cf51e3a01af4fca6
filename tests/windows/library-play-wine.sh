#!/usr/bin/env bash
# The library window of the Windows program end to end under Wine. In the
# prefix of wine-e2e.sh, the sandbox's library: a few hundred demos in the
# game user folder in Documents, and the sandbox's archives in the Wine user's
# folder, outside it, registered as a second root by libraryroot.exe (the
# catalogue in %LOCALAPPDATA% as the program writes it). "Fermer après la
# démo" is saved as ticked. The library is opened from the main window with
# the mouse, all on the screen, and synced; a filter typed in it narrows the
# table to a demo and its copy in the archives, Down chooses the first row and
# Enter plays it with the stand-in game; the launcher copies that demo,
# restores the .cfg file the game rewrote byte for byte, removes what it
# staged and ends by itself. A screenshot of the library window, the demo
# chosen, is kept. With "archive", the demo chosen is one inside the solid
# 7z of the archives: the launcher extracts it as the staged demo, removes it
# afterwards, and both archives stay as they were, byte for byte.
#
#   library-play-wine.sh BUILD_DIR SCREENSHOT_PNG [archive]
set -euo pipefail
[ $# -eq 2 ] || { [ $# -eq 3 ] && [ "$3" = archive ]; } ||
  { echo "usage: $0 BUILD_DIR SCREENSHOT_PNG [archive]" >&2; exit 2; }
screenshot=$2
from_archive=${3:+yes}
source "$(dirname "$0")/wine-e2e.sh" "$1" "wine-library${3:+-$3}"
source "$(dirname "$0")/../demo-count.sh"

readonly library_title='^Bibliothèque des démos - Torvane DemoLauncher$'
roots_tool=$build/tools/libraryroot/libraryroot.exe
[ -f "$roots_tool" ] || fail "$roots_tool is not built"

# ------------------------------------------------------------ the prefix
prepare_wine_prefix
write_ini CheckBox2=1 AvecDemoCFG=1
changed_cfg=$game_user/base/etqwconfig.cfg
cp "$changed_cfg" "$work/cfg-before"

archives="$user_folder/Archives ETQW"
win_archives="C:\\users\\$user\\Archives ETQW"
cp -r "$work/sandbox/home/Archives ETQW" "$archives"
"$wine_run" "$roots_tool" "$win_archives" >"$work/libraryroot.out" 2>&1 ||
  fail "libraryroot.exe did not add $win_archives to the library: $(cat "$work/libraryroot.out")"
# Every demo below both roots, the unreadable one too, is a row, and so is
# each demo inside the archives there.
demo_files=$(demo_count "$game_user" "$archives")
if [ -n "$from_archive" ]; then
  # The entry as the archive names it; the staged demo must hold its bytes.
  filter=vieille_canyon
  entry=vieilles/vieille_canyon_1.4.ndm
  win_seven="$win_archives\\vieilles demos.7z"
  for archive in "$archives"/*.zip "$archives"/*.7z; do cp "$archive" "$work/$(basename "$archive").before"; done
  demo=$work/entry.ndm
  bsdtar -xOf "$archives/vieilles demos.7z" "$entry" >"$demo"
  [ -s "$demo" ] || fail "the sandbox's 7z has no $entry"
  played="$entry extraite de l'archive $win_seven"
else
  filter=valley_1.4
  demo=$archives/copies/valley_1.4.ndm
  win_demo="$win_archives\\copies\\valley_1.4.ndm"
  played=$win_demo
fi

# ------------------------------------------------------------ the library
start_launcher
wait_until 60 "the launcher's window" window_up "$launcher_title"
main=$(visible_windows "$launcher_title" | head -n 1)
wait_until 60 "the launcher's window to be painted" window_painted "$main"
# The "Bibliothèque…" button at the right of the pages' tabs, its right edge at the
# window's (about 360,129 with a size of 89x21 here): a point near its right end.
DISPLAY=$display xdotool mousemove --sync --window "$main" 425 139 click 1
wait_until 60 "the library window" window_up "$library_title"
library=$(visible_windows "$library_title" | head -n 1)
wait_until 180 "the library's sync (its log line)" eval 'tr -d "\r" < "$launcher_out" | grep -q "^Bibliothèque actualisée : "'
line=$(tr -d '\r' < "$launcher_out" | grep "^Bibliothèque actualisée : " | tail -n 1)
count=${line#Bibliothèque actualisée : }
count=${count%% *}
[ "$count" -eq "$demo_files" ] ||
  fail "the library lists $count demos, expected the $demo_files below both roots ($line)"
wait_until 60 "the library window to be painted" window_painted "$library"
# All of it on the screen, although the main window it opens over lies
# nearer the screen's edge than half the library's width.
read -r x y width height < <(DISPLAY=$display xwininfo -id "$library" |
  awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
       /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }')
read -r screen_width screen_height < <(DISPLAY=$display xwininfo -root |
  awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
[ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le "$screen_width" ] && [ $((y + height)) -le "$screen_height" ] ||
  fail "the library window at $x,$y ${width}x$height is not all on the ${screen_width}x$screen_height screen"

# The filter box has the focus: type, Down into the table (its first row),
# the screenshot, then Enter plays that row.
DISPLAY=$display xdotool windowfocus --sync "$library" 2>/dev/null || true
DISPLAY=$display xdotool type --delay 80 --window "$library" "$filter"
sleep 2
DISPLAY=$display xdotool key --window "$library" Down
sleep 2
window_screenshot "$library" "$screenshot"
DISPLAY=$display xdotool key --window "$library" Return

# ------------------------------------------------------------ the play
wait_until 90 "the game's console window" window_up "$console_title"
wait_until 30 "the game to rewrite base/etqwconfig.cfg" grep -Fq "$standin_cfg_text" "$changed_cfg"
expect_game_started_with_demo "$demo"
if [ -n "$from_archive" ]; then
  staged_line="Extraction de la démo $entry de l'archive $win_seven dans le répertoire $win_game_user\\Base\\demos\\TorvaneDemo.ndm réussie"
else
  staged_line="Copie de la démo $win_demo dans le répertoire $win_game_user\\Base\\demos\\TorvaneDemo.ndm réussie"
fi
has_log_line "$staged_line" || fail "the log lacks \"$staged_line\" (log: $(tail -n 5 "$launcher_out"))"
expect_launcher_exits 120
expect_cleaned_up "$played" "$work/cfg-before"
if [ -n "$from_archive" ]; then
  for archive in "$archives"/*.zip "$archives"/*.7z; do
    cmp -s "$work/$(basename "$archive").before" "$archive" || fail "$archive changed"
  done
fi
echo "PASS: played $played from the library ($count demos); screenshot $screenshot"
