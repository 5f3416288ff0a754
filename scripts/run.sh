#!/usr/bin/env bash
# run.sh [FILE] [RENDER OPTIONS...]: set up and build, then the main job: a song (FILE, or a
# piece of music made up by zqvis-song) rendered to zqvis-demo/demo.mp4 through all seven
# effects, with a contact sheet per effect. Needs no display and no sound card.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh build >&2
if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  echo "usage: scripts/run.sh [FILE] [render options]"
  echo "Renders FILE (default: a generated 20-second song) to zqvis-demo/demo.mp4, cycling"
  echo "through all seven effects, with a contact sheet per effect in zqvis-demo/."
  echo
  exec build/apps/zqvis/zqvis --help
fi

mkdir -p zqvis-demo
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  song=$1
  shift
else
  song=zqvis-demo/demo-song.wav
  build/apps/zqvis/zqvis-song "$song"
fi
exec build/apps/zqvis/zqvis render "$song" -o zqvis-demo/demo.mp4 --effect cycle --sheets-dir zqvis-demo "$@"
