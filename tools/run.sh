#!/usr/bin/env bash
# Installs what is missing, builds the launcher, makes a ready sandbox (own
# home and documents folder with sample demos, a game folder with the
# launcher, a stand-in etqw.exe and demo.cfg) and starts the launcher in it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/install-deps.sh
cmake -S . -B build/linux
# Only what the sandbox runs: the launcher, the stand-in game, the tool that
# gives the library its second root, and the screenshot tool of the hint
# below; the tests are built by tools/test.sh.
cmake --build build/linux -j"$(nproc)" --target TorvaneDemoLauncher standin_game screenshot libraryroot

sandbox="$root/build/sandbox"
bash tools/make-sandbox.sh "$sandbox" "$root/build/linux"

if [ -z "${DISPLAY:-}" ]; then
  display=:77
  if ! xdpyinfo -display "$display" >/dev/null 2>&1; then
    # -noreset: an X server resets when its last client leaves, refusing
    # connections meanwhile; the launcher, started right after the readiness
    # check's client has gone, would then find no display.
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    # Up to a minute for a loaded machine.
    for _ in $(seq 600); do
      xdpyinfo -display "$display" >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
  export DISPLAY=$display
  echo "No display was set: the launcher runs on the X server $DISPLAY (Xvfb)."
  echo "Take a look with: DISPLAY=$DISPLAY $root/build/linux/tools/screenshot/screenshot screen.png"
fi

cd "$sandbox/game"
export HOME="$sandbox/home"
export XDG_CONFIG_HOME="$HOME/.config"
# The library's catalogue is the sandbox's too.
export XDG_DATA_HOME="$HOME/.local/share"
# The stand-in game stays long enough for the launcher to see it (its first
# look comes eleven seconds after the launch) and rewrites a .cfg file while
# it runs, as the real game does: the launcher puts it back afterwards.
export ETQW_STANDIN_SECONDS=${ETQW_STANDIN_SECONDS:-20}
export ETQW_STANDIN_CFG=${ETQW_STANDIN_CFG:-"$HOME/Documents/id Software/Enemy Territory - QUAKE Wars/base/etqwconfig.cfg"}
exec ./TorvaneDemoLauncher
