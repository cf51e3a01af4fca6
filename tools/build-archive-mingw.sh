#!/usr/bin/env bash
# Builds, once per machine, the static mingw-w64 libraries through which the
# Windows program reads demos kept in archives: libarchive and the
# decompressors it reads with, zlib, bzip2, xz's liblzma and zstd, each from
# the distribution's source package (its own patches applied). They go into
# one prefix in a cache folder outside the source tree, named after
# libarchive's version and a hash of this recipe, so that an unchanged recipe
# is built only once.
#
#   tools/build-archive-mingw.sh           build if needed; the last line
#                                          printed is the prefix (CMake:
#                                          -DTORVANE_ARCHIVE_MINGW=)
#   tools/build-archive-mingw.sh --prefix  print the prefix it would use,
#                                          build nothing
#
# libarchive is built without OpenSSL, Nettle, CNG, iconv, XML, regex, ACL or
# extended attribute support: the program reads entries and tells an
# encrypted one, it never decrypts one, and what libarchive asks of the
# system then comes from advapi32.dll. The prefix
# counts as built only once the stamp written last is there. Needs root for
# apt-get on a machine that lacks the deb-src entries.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)

archive_version=3.6.2
toolchain=$root/cmake/mingw-w64.cmake
cache_root=${TORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/torvane}
jobs=${TORVANE_ARCHIVE_JOBS:-2}

recipe_hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
prefix=$cache_root/archive-mingw-$archive_version-$recipe_hash
stamp=$prefix/.torvane-built

if [ "${1:-}" = --prefix ]; then
  echo "$prefix"
  exit 0
fi

say() {
  echo "build-archive-mingw: $*" >&2
}

if [ -f "$stamp" ]; then
  say "reusing $prefix"
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
# Two builds at once share the prefix: the second waits for the first and
# then reuses its work.
exec 8>"$prefix.lock"
flock 8
if [ -f "$stamp" ]; then
  say "reusing $prefix (built meanwhile)"
  echo "$prefix"
  exit 0
fi

started=$SECONDS
work=$cache_root/work-archive-$recipe_hash
rm -rf "$prefix" "$work"
mkdir -p "$work" "$prefix/lib" "$prefix/include"

# ------------------------------------------------------------ sources
ensure_source_entries() {
  if apt-get source --download-only --print-uris libarchive >/dev/null 2>&1; then
    return 0
  fi
  [ "$(id -u)" -eq 0 ] || { say "add deb-src entries for Debian 12 (run as root)"; exit 1; }
  local list=/etc/apt/sources.list.d/torvane-deb-src.sources
  say "adding $list"
  sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$list"
  apt-get update -q >/dev/null
}

# The newest version of a source package that the mirrors serve: a security
# update may be listed before its files can be fetched.
fetch_source() {
  local package=$1 version
  (cd "$work" && apt-get source -q --download-only "$package" >/dev/null 2>&1) && return 0
  for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V -u); do
    (cd "$work" && apt-get source -q --download-only "$package=$version" >/dev/null 2>&1) && return 0
  done
  say "apt-get source $package failed"
  exit 1
}

# Unpacks a fetched source package with the distribution's patches into
# $work/<name>.
unpack_source() {
  local package=$1 name=$2 dsc
  dsc=$(ls "$work"/"$package"_*.dsc | sort -V | tail -n 1)
  (cd "$work" && dpkg-source -x --no-check "$dsc" "$name" >"$work/$name-unpack.log" 2>&1) ||
    { tail -20 "$work/$name-unpack.log" >&2; exit 1; }
}

ensure_source_entries
for package in zlib bzip2 xz-utils libzstd libarchive; do
  fetch_source "$package"
done
unpack_source zlib zlib
unpack_source bzip2 bzip2
unpack_source xz-utils xz
unpack_source libzstd zstd
unpack_source libarchive libarchive
grep -q "^Version: $archive_version" "$work"/libarchive_*.dsc ||
  { say "the distribution's libarchive is not $archive_version: update archive_version"; exit 1; }

cc=x86_64-w64-mingw32-gcc-posix
ar=x86_64-w64-mingw32-ar
nm=x86_64-w64-mingw32-nm
objcopy=x86_64-w64-mingw32-objcopy

# A static library made of C files of one folder, compiled as they are.
plain_library() {
  local name=$1 source=$2
  shift 2
  local objects=() file
  mkdir -p "$work/$name-build"
  for file in "$@"; do
    "$cc" -O2 -c "$source/$file.c" -o "$work/$name-build/$file.o" || { say "$name did not build"; exit 1; }
    objects+=("$work/$name-build/$file.o")
  done
  "$ar" rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}

# A CMake project configured for mingw-w64 and one of its targets built.
cmake_target() {
  local name=$1 source=$2 target=$3
  shift 3
  cmake -S "$source" -B "$work/$name-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release "$@" >"$work/$name-configure.log" 2>&1 ||
    { tail -30 "$work/$name-configure.log" >&2; exit 1; }
  cmake --build "$work/$name-build" -j"$jobs" --target "$target" >"$work/$name-build.log" 2>&1 ||
    { tail -30 "$work/$name-build.log" >&2; exit 1; }
}

# ------------------------------------------------------------ zlib, bzip2
say "zlib, bzip2"
plain_library z "$work/zlib" adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback \
  inffast inflate inftrees trees uncompr zutil
cp "$work/zlib/zlib.h" "$work/zlib/zconf.h" "$prefix/include/"
plain_library bz2 "$work/bzip2" blocksort huffman crctable randtable compress decompress bzlib
cp "$work/bzip2/bzlib.h" "$prefix/include/"

# ------------------------------------------------------------ liblzma, zstd
say "liblzma ($jobs jobs)"
cmake_target xz "$work/xz" liblzma -DBUILD_SHARED_LIBS=OFF
cp "$work/xz-build/liblzma.a" "$prefix/lib/"
cp -r "$work/xz/src/liblzma/api/lzma.h" "$work/xz/src/liblzma/api/lzma" "$prefix/include/"

say "zstd ($jobs jobs)"
cmake_target zstd "$work/zstd/build/cmake" libzstd_static -DZSTD_BUILD_PROGRAMS=OFF \
  -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF -DZSTD_MULTITHREAD_SUPPORT=OFF \
  -DZSTD_LEGACY_SUPPORT=OFF
cp "$work/zstd-build/lib/libzstd.a" "$prefix/lib/"
cp "$work/zstd/lib/zstd.h" "$work/zstd/lib/zstd_errors.h" "$work/zstd/lib/zdict.h" "$prefix/include/"

# ------------------------------------------------------------ libarchive
# Each decompressor named by its files in the prefix, so that nothing of the
# host or of mingw-w64's own folder is taken instead.
say "libarchive $archive_version ($jobs jobs)"
archive_options=(
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
  -DBZIP2_LIBRARY_RELEASE="$prefix/lib/libbz2.a" -DBZIP2_INCLUDE_DIR="$prefix/include"
  -DLIBLZMA_LIBRARY="$prefix/lib/liblzma.a" -DLIBLZMA_INCLUDE_DIR="$prefix/include"
  -DZSTD_LIBRARY="$prefix/lib/libzstd.a" -DZSTD_INCLUDE_DIR="$prefix/include"
  -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_CNG=OFF
  -DENABLE_OPENSSL=OFF -DENABLE_NETTLE=OFF -DENABLE_MBEDTLS=OFF -DENABLE_LIBB2=OFF
  -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF
  -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DPOSIX_REGEX_LIB=NONE -DENABLE_ICONV=OFF -DENABLE_ACL=OFF
  -DENABLE_XATTR=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF
  -DENABLE_WERROR=OFF
)
cmake_target libarchive "$work/libarchive" archive_static "${archive_options[@]}"
for decompressor in HAVE_ZLIB_H HAVE_BZLIB_H HAVE_LZMA_H HAVE_ZSTD_H; do
  grep -q "^#define $decompressor 1" "$work/libarchive-build/config.h" ||
    { say "libarchive was configured without $decompressor"; exit 1; }
done
# libarchive's BLAKE2 functions (for RAR 5) bear the reference code's public
# names, as do Qt Core's: in one static link they would be defined twice.
# They are renamed inside libarchive, definitions and calls alike.
"$nm" "$work/libarchive-build/libarchive/libarchive_static.a" |
  sed -n 's/^[0-9a-f]* T \(blake2[a-z_]*\)$/\1 archive_\1/p' | sort -u >"$work/blake2-names"
[ -s "$work/blake2-names" ] || { say "libarchive's BLAKE2 functions were not found"; exit 1; }
"$objcopy" --redefine-syms="$work/blake2-names" "$work/libarchive-build/libarchive/libarchive_static.a" \
  "$prefix/lib/libarchive.a"
cp "$work/libarchive/libarchive/archive.h" "$work/libarchive/libarchive/archive_entry.h" "$prefix/include/"
# The licences of what the program links.
mkdir -p "$prefix/LICENSES"
cp "$work/libarchive/COPYING" "$prefix/LICENSES/libarchive.txt"
cp "$work/zlib/README" "$prefix/LICENSES/zlib.txt"
cp "$work/bzip2/LICENSE" "$prefix/LICENSES/bzip2.txt"
cp "$work/xz/COPYING" "$prefix/LICENSES/xz.txt"
cp "$work/zstd/LICENSE" "$prefix/LICENSES/zstd.txt"

rm -rf "$work"
date -u +%FT%TZ >"$stamp"
say "built $prefix in $((SECONDS - started)) s"
echo "$prefix"
