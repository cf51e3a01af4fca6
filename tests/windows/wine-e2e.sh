# Sourced by the end-to-end scripts of the Windows program under Wine. Each
# run owns a work folder in the build tree (where wine-run finds the desktop
# keeper), with a fresh Wine prefix on an X server of its own, the installed
# game version 1.4 in its registry, the sandbox's player files in the Wine
# user's Documents and C:\Game holding TorvaneDemoLauncher.exe, its icon,
# demo.cfg and the Windows stand-in game as etqw.exe. Every way out ends the
# launcher, stops the prefix's servers and removes the work folder; a failed
# run first prints the files named in failure_files.
#
#   source wine-e2e.sh BUILD_DIR WORK_NAME
#
# Sets build, work, exe, display, drive_c, user, documents, appdata, game,
# game_user (the game's user folder in Documents), win_game_user (the same
# as Windows names it) and launch_record.

wine_e2e_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
wine_e2e_root=$(cd "$wine_e2e_here/../.." && pwd)
wine_run=$wine_e2e_here/wine-run
source "$wine_e2e_root/tests/e2e/steps.sh"

build=$(cd "$1" && pwd -P)
for tool in xdotool xwd xwdtopnm pnmtopng; do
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
standin_log=$drive_c/standin.log
failure_files=()

# The titles of the launcher's window and of the game's console window, as
# patterns for xdotool.
readonly launcher_title='^Torvane DemoLauncher 0\.7$'
readonly console_title='^ETQW Console \(stand-in\)$'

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

  local user_folder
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
  launch_record=$appdata/TorvaneDemoLauncher.launch
}

# start_wine_launcher [ARGUMENT...]: C:\Game\TorvaneDemoLauncher.exe, started
# in C:\Game with its output in launcher_out and launcher_err, and the
# stand-in game's settings from STANDIN_SECONDS and STANDIN_CFG (a Windows
# path); sets launcher_pid.
start_wine_launcher() {
  (
    cd "$game"
    exec env ETQW_STANDIN_LOG='C:\standin.log' ETQW_STANDIN_SECONDS="${STANDIN_SECONDS:-5}" \
      ETQW_STANDIN_CFG="${STANDIN_CFG:-}" ETQW_STANDIN_CFG_TEXT="$standin_cfg_text" \
      "$wine_run" 'C:\Game\TorvaneDemoLauncher.exe' "$@" >"$launcher_out" 2>"$launcher_err"
  ) &
  launcher_pid=$!
}

# window_up TITLE_PATTERN: whether a visible window has such a title.
window_up() {
  [ -n "$(DISPLAY=$display xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ]
}
