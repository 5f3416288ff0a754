#!/usr/bin/env bash
# build_deps.sh PREFIX: cross-builds zlib, libpng and libjpeg-turbo for 32-bit Windows from
# Debian's bookworm source packages, as static libraries, and installs them into PREFIX.
#
# Builds are cached under ${ZQ_DEPS_CACHE:-/var/cache/zq_visual}/windows-deps/KEY, where KEY
# names the three source versions, the compiler and this script's own contents; a cached run
# only copies the prefix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
prefix=${1:?usage: build_deps.sh PREFIX}
toolchain=$repo/windows/toolchain-i686-mingw.cmake
triplet=i686-w64-mingw32
jobs=$(nproc)

# The version of a source package as the bookworm suite lists it (no download).
source_version() {
  apt-get source --print-uris "$1/bookworm" 2>/dev/null |
    sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -n1
}

zlib_version=$(source_version zlib)
png_version=$(source_version libpng1.6)
jpeg_version=$(source_version libjpeg-turbo)
for v in "$zlib_version" "$png_version" "$jpeg_version"; do
  [ -n "$v" ] || { echo "build_deps: a source version is unknown (is deb-src set up?)" >&2; exit 1; }
done
compiler=$($triplet-gcc-posix -dumpfullversion)
script_hash=$(cat "$0" "$toolchain" | sha256sum | cut -c1-12)
key="zlib-${zlib_version}_png-${png_version}_jpeg-${jpeg_version}_gcc-${compiler}_${script_hash}"
key=${key//[^A-Za-z0-9._-]/_}
cache_root=${ZQ_DEPS_CACHE:-/var/cache/zq_visual}/windows-deps
cache=$cache_root/$key

# One build at a time per cache: two checkouts may run this at once.
mkdir -p "$cache_root"
exec 9>"$cache_root/.lock"
flock 9

if [ ! -f "$cache/prefix/.complete" ]; then
  echo "build_deps: building $key"
  rm -rf "$cache"
  mkdir -p "$cache/src"
  out=$cache/prefix.partial
  (
    cd "$cache/src"
    apt-get source -qq zlib/bookworm libpng1.6/bookworm libjpeg-turbo/bookworm >/dev/null 2>&1 ||
      apt-get source zlib/bookworm libpng1.6/bookworm libjpeg-turbo/bookworm
  )
  zlib_src=$(find "$cache/src" -maxdepth 1 -type d -name 'zlib-*' | head -n1)
  png_src=$(find "$cache/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
  jpeg_src=$(find "$cache/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)

  # zlib: the library's sources straight into an archive (the Debian source has no mingw
  # makefile, and its CMake build insists on a shared library too).
  mkdir -p "$cache/build-zlib"
  for unit in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
              inflate inftrees trees uncompr zutil; do
    $triplet-gcc-posix -O2 -DNDEBUG -c "$zlib_src/$unit.c" -o "$cache/build-zlib/$unit.o" &
  done
  wait
  $triplet-ar rcs "$zlib_src/libz.a" "$cache/build-zlib"/*.o
  mkdir -p "$out/include" "$out/lib/pkgconfig"
  cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$out/include/"
  cp "$zlib_src/libz.a" "$out/lib/"
  zlib_upstream=${zlib_version#*:}
  zlib_upstream=${zlib_upstream%%[.-]dfsg*}
  cat > "$out/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: ${zlib_upstream}
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
PC

  common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
          -DZQ_WINDOWS_DEPS_PREFIX="$out" -DCMAKE_INSTALL_PREFIX="$out")

  cmake -S "$png_src" -B "$cache/build-png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$out" \
    -DZLIB_LIBRARY="$out/lib/libz.a" -DZLIB_INCLUDE_DIR="$out/include" >/dev/null
  cmake --build "$cache/build-png" --parallel "$jobs" >/dev/null
  cmake --install "$cache/build-png" >/dev/null

  # No SIMD: the assembler it needs is one more tool, and the module decodes few, small images.
  cmake -S "$jpeg_src" -B "$cache/build-jpeg" "${common[@]}" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
  cmake --build "$cache/build-jpeg" --parallel "$jobs" >/dev/null
  cmake --install "$cache/build-jpeg" >/dev/null

  # Nothing but the libraries, headers and their descriptions is needed later.
  rm -rf "$out/bin" "$out/share" "$out/lib/cmake" "$out/lib/libpng"
  # The .pc files name the cache; callers get them rewritten to their own copy below.
  printf '%s\n' "$key" > "$out/.complete"
  mv "$out" "$cache/prefix"
  # Builds under older keys are of no further use.
  find "$cache_root" -mindepth 1 -maxdepth 1 -type d ! -name "$key" -exec rm -rf {} +
  rm -rf "$cache/src" "$cache/build-zlib" "$cache/build-png" "$cache/build-jpeg"
fi

rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
cp -a "$cache/prefix" "$prefix"
# Point the package descriptions at this copy.
find "$prefix/lib/pkgconfig" -name '*.pc' -print0 |
  xargs -0 -r sed -i -e "s#$cache/prefix.partial#$prefix#g" -e "s#^prefix=.*#prefix=$prefix#"
echo "build_deps: $key in $prefix"
