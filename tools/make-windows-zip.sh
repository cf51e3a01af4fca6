#!/usr/bin/env bash
# Makes the Windows program and TorvaneDemoLauncher-windows.zip: builds the
# static mingw-w64 Qt and libarchive once per machine
# (tools/build-qt-mingw.sh and tools/build-archive-mingw.sh, cached outside
# the tree), then the Windows tree build/windows against them. The last
# line printed is the zip's path. TORVANE_JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)
tree=$root/build/windows
jobs=${TORVANE_JOBS:-$(nproc)}

qt_prefix=$(bash tools/build-qt-mingw.sh | tail -n 1)
archive_prefix=$(bash tools/build-archive-mingw.sh | tail -n 1)
# A tree configured before keeps its generator; a new one uses Makefiles.
CMAKE_GENERATOR=${CMAKE_GENERATOR:-Unix Makefiles} \
  cmake -S . -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DTORVANE_QT_MINGW="$qt_prefix" \
  -DTORVANE_ARCHIVE_MINGW="$archive_prefix"
cmake --build "$tree" -j"$jobs"
zip=$tree/TorvaneDemoLauncher-windows.zip
[ -f "$zip" ] || { echo "make-windows-zip: $zip was not made" >&2; exit 1; }
echo "$zip"
