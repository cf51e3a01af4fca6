# Sourced by the end-to-end scripts of the Windows program under Wine. Each
# run owns a work folder in the build tree (where wine-run finds the desktop
# keeper), with a fresh Wine prefix on an X server of its own, the installed
# game version 1.4 in its registry, the sandbox's player files in the Wine
# user's Documents and C:\Game holding TorvaneDemoLauncher.exe, its icon,
# demo.cfg and the Windows stand-in game as etqw.exe. Every way out ends the
# launcher, stops the prefix's servers and removes the work folder; a failed
# run first prints the files named in failure_files (the launcher's output and
# the stand-in's log to begin with).
#
#   source wine-e2e.sh BUILD_DIR WORK_NAME
#
# Sets build, work, exe, launcher_out and launcher_err (the launcher's
# streams), and once the prefix is prepared display, drive_c, user,
# user_folder, documents, appdata, ini (the launcher's INI file), game,
# game_user (the game's user folder in Documents), win_game_user (the same as
# Windows names it), standin_log (the stand-in game's log) and launch_record.

wine_e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_e2e_root=$(cd "$wine_e2e_here/../.." && pwd)
wine_run=$wine_e2e_here/wine-run
source "$wine_e2e_root/tests/e2e/steps.sh"

build=$(cd "$1" && pwd -P)
for tool in xdotool xwd xwininfo xwdtopnm pnmtopng; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh)"
done
exe=$build/app/window/TorvaneDemoLauncher.exe
[ -f "$exe" ] || fail "$exe is not built"

work=$build/tests/windows/$2
mkdir -p "$work"
exec 8>"$work.lock"
flock -n 8 || fail "another run owns $work"
export TORVANE_WINEPREFIX=$work/prefix
drive_c=$TORVANE_WINEPREFIX/drive_c
# A run that was killed may have left its servers behind.
[ ! -d "$TORVANE_WINEPREFIX" ] || "$wine_run" --stop
rm -rf "$work"
mkdir -p "$work"
launcher_pid=
launcher_out=$work/launcher.out
launcher_err=$work/launcher.err
failure_files=("$launcher_out" "$launcher_err")

wine_e2e_on_exit() {
  local status=$?
  set +e
  trap '' PIPE
  end_launcher
  "$wine_run" --stop
  [ "$status" -eq 0 ] || show_files "${failure_files[@]}"
  rm -rf "$work"
  exit "$status"
}
trap wine_e2e_on_exit EXIT
trap 'exit 130' INT TERM

# prepare_wine_prefix [DPI]: the fresh prefix and its X server, at DPI dots
# per inch (Wine's "Screen resolution"; 96 when not given), then the sandbox
# moved into it.
prepare_wine_prefix() {
  "$wine_run" --prepare
  display=$("$wine_run" --display)
  if [ -n "${1:-}" ]; then
    "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f \
      >/dev/null 2>&1 || fail "Wine's reg could not set the resolution to $1 dpi"
  fi
  "$wine_run" reg add 'HKLM\SOFTWARE\Id\ET - QUAKE Wars' /v Version /d 1.4 /f >/dev/null 2>&1 ||
    fail "Wine's reg could not write the game version"

  user_folder=$(find "$drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
  [ -n "$user_folder" ] || fail "the prefix has no user folder"
  user=${user_folder##*/}
  documents=$user_folder/Documents
  appdata=$user_folder/AppData/Roaming
  [ -d "$documents" ] && [ -d "$appdata" ] || fail "the prefix lacks $documents or $appdata"

  # The sandbox's player files and game folder, moved into the prefix.
  bash "$wine_e2e_root/tools/make-sandbox.sh" "$work/sandbox" "$build" >/dev/null
  cp -r "$work/sandbox/home/Documents/." "$documents/"
  game=$drive_c/Game
  mkdir -p "$game"
  cp -L "$work/sandbox/game/etqw.exe" "$work/sandbox/game/demo.cfg" "$game/"
  cp "$exe" "$(dirname "$exe")/TorvaneDemoLauncher.ico" "$game/"
  game_user="$documents/id Software/Enemy Territory - QUAKE Wars"
  win_game_user="C:\\users\\$user\\Documents\\id Software\\Enemy Territory - QUAKE Wars"
  standin_log=$drive_c/standin.log
  ini=$appdata/TorvaneDemoLauncher.ini
  launch_record=$appdata/TorvaneDemoLauncher.launch
  failure_files+=("$standin_log")
}

# write_ini KEY=VALUE...: the launcher's saved controls, section [Form1] of
# %APPDATA%\TorvaneDemoLauncher.ini, with Windows line ends.
write_ini() {
  printf '%s\r\n' "[Form1]" "$@" > "$ini"
}

# ------------------------------------------------------------ the launcher
# The titles of the launcher's main window and of the game's console window,
# as patterns for xdotool.
readonly launcher_title='^Torvane DemoLauncher 0\.7$'
readonly console_title='^ETQW Console \(stand-in\)$'

# start_launcher [ARGUMENTS...]: starts C:\Game\TorvaneDemoLauncher.exe in
# C:\Game, its streams in launcher_out and launcher_err. A game it starts
# logs its folder and arguments to C:\standin.log, keeps its console window
# up for standin_seconds (16 when not set; it must outlive the launcher's ten
# seconds' start delay by a few polls) and rewrites base/etqwconfig.cfg.
start_launcher() {
  (
    cd "$game"
    exec env ETQW_STANDIN_LOG='C:\standin.log' ETQW_STANDIN_SECONDS="${standin_seconds:-16}" \
      ETQW_STANDIN_CFG="$win_game_user\\base\\etqwconfig.cfg" ETQW_STANDIN_CFG_TEXT="$standin_cfg_text" \
      "$wine_run" 'C:\Game\TorvaneDemoLauncher.exe' "$@" >"$launcher_out" 2>"$launcher_err"
  ) &
  launcher_pid=$!
}

# has_log_line LINE: whether the launcher has logged LINE (its lines end with
# CR LF under Wine).
has_log_line() {
  tr -d '\r' < "$launcher_out" | grep -Fxq -- "$1"
}

# expect_game_started_with_demo DEMO: from the game's side while it runs: it
# was started in C:\Game with the playback command line, and demo.cfg and the
# demo are staged in base, the demo with the bytes of DEMO (a path here).
expect_game_started_with_demo() {
  local demo=$1 standin
  mapfile -t standin < <(tr -d '\r' < "$standin_log")
  [ "${standin[0]}" = 'C:\Game' ] || fail "the game ran in \"${standin[0]}\", not in C:\\Game"
  local expected_args=(+set fs_game Base +playnetdemo TorvaneDemo.ndm +exec demo.cfg)
  [ "${standin[*]:1}" = "${expected_args[*]}" ] && [ "$((${#standin[@]} - 1))" -eq "${#expected_args[@]}" ] ||
    fail "the game's arguments were (${standin[*]:1}), expected (${expected_args[*]})"
  cmp -s "$game/demo.cfg" "$game_user/base/demo.cfg" || fail "demo.cfg is not staged in base while the game runs"
  cmp -s "$demo" "$game_user/base/demos/TorvaneDemo.ndm" ||
    fail "$demo is not staged as base/demos/TorvaneDemo.ndm while the game runs"
}

# expect_launcher_exits SECONDS: the launcher ends by itself within SECONDS,
# with status 0.
expect_launcher_exits() {
  local deadline=$((SECONDS + $1)) status=0
  while kill -0 "$launcher_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the launcher did not exit by itself within $1 s"
    sleep 0.2
  done
  wait "$launcher_pid" || status=$?
  launcher_pid=
  [ "$status" -eq 0 ] || fail "the launcher exited with status $status"
}

# expect_cleaned_up PLAYED CFG_BEFORE: after the play of a demo, the
# launcher has restored base/etqwconfig.cfg to the bytes of the file
# CFG_BEFORE and removed what it staged, and logged each step. PLAYED is the
# demo as its removal's log line names it: its Windows path, or for an entry
# of an archive "ENTRY extraite de l'archive WIN_ARCHIVE".
expect_cleaned_up() {
  local played=$1 cfg_before=$2 line
  for line in "Lancement de la démo" "Le jeu est fermé, lancement de la restauration ..." \
    "Restauration de : $win_game_user\\base\\etqwconfig.cfg réussie" \
    "Effacement de C:\\Game\\demo.cfg réussi" \
    "Effacement de la démo $played dans le répertoire $win_game_user\\Base\\demos\\TorvaneDemo.ndm réussi"; do
    has_log_line "$line" || fail "the log lacks the line \"$line\""
  done
  cmp -s "$cfg_before" "$game_user/base/etqwconfig.cfg" ||
    fail "base/etqwconfig.cfg is not back to its bytes from before the launch"
  [ ! -e "$game_user/base/demo.cfg" ] || fail "the staged base/demo.cfg is still there"
  [ ! -e "$game_user/base/demos/TorvaneDemo.ndm" ] || fail "the staged base/demos/TorvaneDemo.ndm is still there"
}

# ------------------------------------------------------------ windows
# visible_windows TITLE_PATTERN: the ids of the visible windows with such a title.
visible_windows() {
  DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null || true
}

# window_up TITLE_PATTERN: whether a visible window has such a title.
window_up() {
  [ -n "$(visible_windows "$1")" ]
}

# window_picture WINDOW FILE: what the X server shows of one window, as a PPM
# picture. Read from the window itself: `xwd -root` puts together its picture
# of the screen window by window and draws a window that lies wholly over
# another one black, although the screen shows it painted.
window_picture() {
  xwd -id "$1" -silent -display "$display" 2>/dev/null | xwdtopnm 2>/dev/null > "$2" && [ -s "$2" ]
}

# window_painted WINDOW: its picture (kept in $work/window.ppm) is no more
# than half black (text and frames are black; a window that was never painted
# is black all over).
window_painted() {
  local percent
  window_picture "$1" "$work/window.ppm" && percent=$(ppm_black_percent "$work/window.ppm") &&
    [ "$percent" -lt 50 ]
}

# window_screenshot WINDOW PNG: keeps the picture of one window as PNG.
window_screenshot() {
  mkdir -p "$(dirname "$2")"
  window_picture "$1" "$work/screenshot.ppm" && pnmtopng < "$work/screenshot.ppm" > "$2.part" 2>/dev/null &&
    mv "$2.part" "$2" || fail "no screenshot of window $1 in $2"
}
