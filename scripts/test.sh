#!/usr/bin/env bash
# test.sh: set up, build and run every test: the normal build, the sanitizer builds of the
# threaded tests, and (where scripts/windows exists) the Windows module under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
bash scripts/setup.sh build
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

for sanitizer in ${ZQ_SANITIZERS-thread address}; do
  ZQ_CMAKE_ARGS="-DZQ_SANITIZE=$sanitizer -DZQ_BUILD_BENCH=OFF -DZQ_BUILD_APPS=OFF" \
    bash scripts/setup.sh "build-$sanitizer"
  ctest --test-dir "build-$sanitizer" --output-on-failure --parallel "$jobs" --timeout 900 \
    -L sanitize
done

if [ -x scripts/windows/test.sh ] && [ -z "${ZQ_SKIP_WINDOWS:-}" ]; then
  bash scripts/windows/test.sh
fi
