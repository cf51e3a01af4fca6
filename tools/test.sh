#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux tree
# (unit, window and end-to-end tests) and the Windows tree built with
# mingw-w64, whose unit tests run under Wine. Run from anywhere; as root on a
# fresh Debian 12 machine it needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
linux_tree=$root/build/linux
windows_tree=$root/build/windows
wine_run=$root/tests/windows/wine-run
jobs=2
started=$SECONDS

step() {
  echo
  echo "==== $* ($((SECONDS - started)) s)"
}

# Any exit before the verdict (a failed install or build) still gets one line
# that says so.
verdict_given=0
on_exit() {
  local status=$?
  if [ -n "${TORVANE_WINEPREFIX:-}" ]; then
    "$wine_run" --stop || true
  fi
  if [ "$verdict_given" -eq 0 ]; then
    echo
    echo "tools/test.sh: FAILED before the tests ran to the end (exit $status, $((SECONDS - started)) s)"
  fi
}
trap on_exit EXIT

step "Installing missing packages"
bash tools/install-deps.sh

# A tree configured before keeps its generator; a new one uses Makefiles.
export CMAKE_GENERATOR="Unix Makefiles"

step "Linux: configure and build"
cmake -S . -B "$linux_tree"
cmake --build "$linux_tree" -j"$jobs"

step "Linux: tests"
linux_status=0
(cd "$linux_tree" && ctest -j"$jobs" --output-on-failure) || linux_status=$?

step "Windows: configure and build (mingw-w64)"
cmake -S . -B "$windows_tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
cmake --build "$windows_tree" -j"$jobs"

step "Windows: fresh Wine prefix"
export TORVANE_WINEPREFIX=$windows_tree/wine-prefix
"$wine_run" --prepare

step "Windows: tests under Wine"
windows_status=0
(cd "$windows_tree" && ctest --output-on-failure) || windows_status=$?

verdict() {
  if [ "$1" -eq 0 ]; then echo passed; else echo "FAILED (ctest exit $1)"; fi
}
verdict_given=1
echo
echo "Linux tests: $(verdict "$linux_status"); Windows tests under Wine: $(verdict "$windows_status")"
if [ "$linux_status" -eq 0 ] && [ "$windows_status" -eq 0 ]; then
  echo "tools/test.sh: ALL TESTS PASSED ($((SECONDS - started)) s)"
  exit 0
fi
echo "tools/test.sh: TESTS FAILED ($((SECONDS - started)) s)"
exit 1
