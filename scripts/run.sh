#!/usr/bin/env bash
# run.sh [ARGS...]: set up and build, then run the main job (offline render of the effects).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build >&2
exec build/apps/zqvis/zqvis "$@"
