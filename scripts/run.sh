#!/usr/bin/env bash
# run.sh [FILE] [RENDER OPTIONS...]: set up and build, then the main job: a song (FILE, or a
# piece of music made up by zqvis-song) rendered to zqvis-demo/SONG.mp4, named after the song,
# through all the effects, with a contact sheet per effect. Needs no display and no sound card.
# Setting up and building print only a line; their full output goes to build/setup.log.
set -euo pipefail
cd "$(dirname "$0")/.."

out=zqvis-demo
log=build/setup.log
mkdir -p build
echo "Installing what is missing and building (the full log: $log) ..." >&2
if ! bash scripts/setup.sh build >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "Setting up or building failed; the full log is $log" >&2
  exit 1
fi

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
  echo "usage: scripts/run.sh [FILE] [render options]"
  echo "Renders FILE (default: a generated 20-second song) to $out/SONG.mp4, named after the"
  echo "song, cycling through all the effects, with a contact sheet per effect in $out/"
  echo "(those of the last run only)."
  echo
  exec build/apps/zqvis/zqvis --help
fi

mkdir -p "$out"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  song=$1
  shift
else
  song=$out/demo-song.wav
  build/apps/zqvis/zqvis-song "$song"
fi
name=$(basename "$song")
name=${name%.*}
# The sheets are the last run's only: those of effects this run leaves out would mislead.
rm -f "$out"/effect[0-9]*_sheet.png
exec build/apps/zqvis/zqvis render "$song" -o "$out/$name.mp4" --effect cycle --sheets-dir "$out" "$@"
