#!/usr/bin/env bash
# setup.sh [BUILD_DIR]: installs what a fresh Debian machine lacks, configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
bash scripts/install-packages.sh scripts/packages-linux.txt

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${ZQ_CMAKE_ARGS:-}
fi
cmake --build "$build_dir" --parallel "$(nproc)"
