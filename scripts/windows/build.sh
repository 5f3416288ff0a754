#!/usr/bin/env bash
# build.sh [BUILD_DIR]: installs what is missing, cross-builds the dependencies (cached) and
# builds zq_visual.dll and the Windows test host into BUILD_DIR (default build-windows).
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${1:-build-windows}
bash scripts/windows/setup.sh
deps=$PWD/$build_dir/deps
bash scripts/windows/build_deps.sh "$deps"

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/windows/toolchain-i686-mingw.cmake" \
    -DZQ_WINDOWS_DEPS_PREFIX="$deps" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZQ_BUILD_TESTS=OFF -DZQ_BUILD_BENCH=OFF -DZQ_BUILD_APPS=OFF
fi
cmake --build "$build_dir" --parallel "$(nproc)" --target zq_visual zq_test_host zq_trace_player
