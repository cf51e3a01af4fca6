#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the Linux tree
# (unit, window and end-to-end tests) and the Windows program built with
# mingw-w64 against a static Qt (built once per machine, cached outside the
# tree), whose unit, window and end-to-end tests run under Wine on an X server
# of their own. Prints each step's time. Run from anywhere; as root on a fresh
# Debian 12 machine it needs no display.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
linux_tree=$root/build/linux
sanitizer_tree=$root/build/linux-sanitizers
windows_tree=$root/build/windows
wine_run=$root/tests/windows/wine-run
jobs=2
started=$SECONDS

# Each step says when it starts; its time is printed when it ends and again
# in the summary at the end.
current_step=
step_started=0
step_times=()
end_step() {
  if [ -n "$current_step" ]; then
    local took=$((SECONDS - step_started))
    step_times+=("$(printf '%6d s  %s' "$took" "$current_step")")
    echo "==== $current_step: ${took} s"
  fi
  current_step=
}
step() {
  end_step
  current_step=$*
  step_started=$SECONDS
  echo
  echo "==== $* (at $((SECONDS - started)) s)"
}
print_step_times() {
  end_step
  echo
  echo "Time of each step:"
  printf '%s\n' "${step_times[@]}"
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
    print_step_times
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

# The unit tests and the library window's tests again, built with
# AddressSanitizer and UndefinedBehaviorSanitizer: only those targets, so that
# it takes minutes.
step "Linux with sanitizers: configure, build and run the unit tests and the library window's tests"
sanitizer_status=0
(
  cmake -S . -B "$sanitizer_tree" -DTORVANE_SANITIZERS=ON &&
    cmake --build "$sanitizer_tree" -j"$jobs" --target unit_tests tst_library tst_libraryarchives tst_librarywrites &&
    cd "$sanitizer_tree" &&
    ctest -j"$jobs" --output-on-failure -E '^(gui_|e2e_)' &&
    ctest --output-on-failure -R '^gui_tst_library(archives|writes)?$'
) || sanitizer_status=$?

step "Windows: static Qt for mingw-w64 (built once per machine, then cached)"
bash tools/build-qt-mingw.sh

step "Windows: configure and build the program, its tests and the zip (mingw-w64)"
TORVANE_JOBS=$jobs bash tools/make-windows-zip.sh

step "Windows: fresh Wine prefix with its X server"
export TORVANE_WINEPREFIX=$windows_tree/wine-prefix
"$wine_run" --prepare

step "Windows: tests under Wine"
windows_status=0
(cd "$windows_tree" && ctest --output-on-failure) || windows_status=$?

verdict() {
  if [ "$1" -eq 0 ]; then echo passed; else echo "FAILED (ctest exit $1)"; fi
}
print_step_times
verdict_given=1
echo
echo "Linux tests: $(verdict "$linux_status"); with sanitizers: $(verdict "$sanitizer_status");" \
  "Windows tests under Wine: $(verdict "$windows_status")"
if [ "$linux_status" -eq 0 ] && [ "$sanitizer_status" -eq 0 ] && [ "$windows_status" -eq 0 ]; then
  echo "tools/test.sh: ALL TESTS PASSED ($((SECONDS - started)) s)"
  exit 0
fi
echo "tools/test.sh: TESTS FAILED ($((SECONDS - started)) s)"
exit 1
