#!/usr/bin/env bash
# Builds, once per machine, what the Windows program links statically: Qt's
# Core, Gui, Widgets, Test and the Windows platform plugin, cross-compiled
# with mingw-w64 from the distribution's qtbase source, libjpeg-turbo from
# its source package and SQLite from the amalgamation of its source package.
# All go into one prefix in a cache folder outside the source tree, named
# after the Qt version and a hash of this recipe, so that an unchanged recipe
# is built only once.
#
#   tools/build-qt-mingw.sh           build if needed; the last line printed
#                                     is the prefix (CMake: -DTORVANE_QT_MINGW=)
#   tools/build-qt-mingw.sh --prefix  print the prefix it would use, build nothing
#
# The prefix counts as built only once the stamp written last is there: a
# build cut off half-way is started again from scratch, never used half-made.
# Needs root for apt-get on a machine that lacks the deb-src entries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)

qt_version=6.4.2
toolchain=$root/cmake/mingw-w64.cmake
qt_patch=$root/tools/qt-mingw-without-opengl.patch
cache_root=${TORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torvane}
jobs=${TORVANE_QT_JOBS:-$(nproc)}

# The recipe is this script, the toolchain it builds with and the patch it
# applies to qtbase.
recipe_hash=$(cat "$0" "$toolchain" "$qt_patch" | sha256sum | cut -c1-12)
prefix=$cache_root/qt6-mingw-$qt_version-$recipe_hash
stamp=$prefix/.torvane-built

if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi

say() {
  echo "build-qt-mingw: $*" >&2
}

if [ -f "$stamp" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
# Two builds at once (two checkouts, a run and a test) would share the
# prefix: the second waits for the first and then reuses its work.
exec 8>"$prefix.lock"
flock 8
if [ -f "$stamp" ]; then
  say "reusing $prefix (built meanwhile)"
  echo "$prefix"
  exit 0
fi

started=$SECONDS
work=$cache_root/work-$recipe_hash
rm -rf "$prefix" "$work"
mkdir -p "$work"

# ------------------------------------------------------------ sources
# The source packages of the distribution: qtbase of the same version as
# the host tools (moc, rcc, uic) the cross build runs, and libjpeg-turbo.
ensure_source_entries() {
  if apt-get source --download-only --print-uris qt6-base >/dev/null 2>&1; then
    return 0
  fi
  [ "$(id -u)" -eq 0 ] || { say "add deb-src entries for Debian 12 (run as root)"; exit 1; }
  local list=/etc/apt/sources.list.d/torvane-deb-src.sources
  say "adding $list"
  sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$list"
  apt-get update -q >/dev/null
}

ensure_source_entries
(cd "$work" && apt-get source -q --download-only qt6-base libjpeg-turbo sqlite3 >/dev/null 2>&1) ||
  { say "apt-get source failed"; exit 1; }

host_version=$(sed -n 's/.*QT_VERSION_STR "\(.*\)"/\1/p' /usr/include/x86_64-linux-gnu/qt6/QtCore/qconfig.h 2>/dev/null || true)
[ -n "$host_version" ] || host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//')
if [ "$host_version" != "$qt_version" ]; then
  say "the host Qt is $host_version, this recipe builds $qt_version: they must match"
  exit 1
fi

tar -xf "$work"/qt6-base_"$qt_version"*.orig.tar.xz -C "$work"
tar -xf "$work"/libjpeg-turbo_*.orig.tar.gz -C "$work"
qt_source=$(echo "$work"/qtbase-everywhere-src-"$qt_version")
jpeg_source=$(echo "$work"/libjpeg-turbo-*/)
[ -d "$qt_source" ] && [ -d "$jpeg_source" ] || { say "unexpected source layout in $work"; exit 1; }
patch -p1 --quiet --forward -d "$qt_source" < "$qt_patch" || { say "$qt_patch does not apply"; exit 1; }

# ------------------------------------------------------------ libjpeg-turbo
say "libjpeg-turbo ($jobs jobs)"
cmake -S "$jpeg_source" -B "$work/jpeg-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
  -DWITH_JPEG8=ON >"$work/jpeg-configure.log" 2>&1 ||
  { tail -30 "$work/jpeg-configure.log" >&2; exit 1; }
cmake --build "$work/jpeg-build" -j"$jobs" --target install >"$work/jpeg-build.log" 2>&1 ||
  { tail -30 "$work/jpeg-build.log" >&2; exit 1; }

# ------------------------------------------------------------ SQLite
# The distribution's tree with its own patches applied; its amalgamation
# (sqlite3.c, made with tclsh) is the one file the static library is built
# from.
say "sqlite3"
(cd "$work" && dpkg-source -x --no-check sqlite3_*.dsc sqlite-source >"$work/sqlite-source.log" 2>&1) ||
  { tail -30 "$work/sqlite-source.log" >&2; exit 1; }
mkdir -p "$work/sqlite-build"
(cd "$work/sqlite-build" && ../sqlite-source/configure --disable-tcl >configure.log 2>&1 &&
  make sqlite3.c >amalgamation.log 2>&1) ||
  { tail -30 "$work"/sqlite-build/*.log >&2; exit 1; }
sqlite_options=(-O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION)
x86_64-w64-mingw32-gcc-posix "${sqlite_options[@]}" -c "$work/sqlite-build/sqlite3.c" \
  -o "$work/sqlite-build/sqlite3.o" && \
  x86_64-w64-mingw32-ar rcs "$work/sqlite-build/libsqlite3.a" "$work/sqlite-build/sqlite3.o" ||
  { say "sqlite3 did not build"; exit 1; }
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/sqlite-build/libsqlite3.a" "$prefix/lib/"
cp "$work/sqlite-build/sqlite3.h" "$prefix/include/"

# ------------------------------------------------------------ qtbase
# Only what the launcher and its window tests use. Direct2D is off; the
# Windows plugin would then still ask for the DirectWrite 3 font database,
# which Gui builds only with Direct2D, so that one is off too (the plugin
# uses the GDI font database). OpenGL is off: the patch keeps the plugin from
# asking for the dynamic OpenGL context that Gui then lacks.
say "qtbase $qt_version ($jobs jobs; about 3,300 CPU-seconds)"
features_off=(sql network dbus opengl vulkan printsupport concurrent xml icu zstd
              freetype fontconfig jpeg gif tabletevent direct2d directwrite3)
bundled=(zlib png pcre2 harfbuzz doubleconversion)
qt_options=(
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_testlib=ON -DFEATURE_gui=ON -DFEATURE_widgets=ON
)
for feature in "${features_off[@]}"; do
  qt_options+=("-DFEATURE_$feature=OFF")
done
for library in "${bundled[@]}"; do
  qt_options+=("-DFEATURE_system_$library=OFF")
done
cmake -S "$qt_source" -B "$work/qt-build" "${qt_options[@]}" >"$work/qt-configure.log" 2>&1 ||
  { tail -40 "$work/qt-configure.log" >&2; exit 1; }
cmake --build "$work/qt-build" -j"$jobs" >"$work/qt-build.log" 2>&1 ||
  { tail -40 "$work/qt-build.log" >&2; exit 1; }
cmake --install "$work/qt-build" >"$work/qt-install.log" 2>&1 ||
  { tail -40 "$work/qt-install.log" >&2; exit 1; }
# Qt's licence texts, shipped with the program that links this Qt.
cp -r "$qt_source/LICENSES" "$prefix/LICENSES"

rm -rf "$work"
date -u +%FT%TZ >"$stamp"
say "built $prefix in $((SECONDS - started)) s"
echo "$prefix"
