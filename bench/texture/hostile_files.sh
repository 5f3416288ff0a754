#!/usr/bin/env bash
# Peak memory and time of `zqtex info` and `zqtex convert` on each hostile file (small files
# that describe huge pictures): `convert` with the default options, and `slow` with the
# options that resample every mip level from the whole picture with the triangle filter.
# Target with the default limits: no file under 1 MB takes more than 1 GB or 5 s.
#   bench/texture/hostile_files.sh [BUILD_DIR] [ZQTEX]
# BUILD_DIR must have been configured with the benchmarks on (it makes write_hostile_files);
# ZQTEX defaults to BUILD_DIR's zqtex, so an older zqtex can be measured on the same files.
set -euo pipefail
build=${1:-build}
zqtex=${2:-$build/apps/zqtex/zqtex}
ninja -C "$build" write_hostile_files zqtex >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
"$build/bench/texture/write_hostile_files" "$folder" >/dev/null

# Runs one command (after its label) under an address-space cap, so that a runaway cannot
# take the machine (HOSTILE_CAP_KB, default 16 GB), and prints its exit status, peak
# resident memory and wall time.
measure() {
    local label=$1 report="$folder/time.txt" status=0
    shift
    ( ulimit -v "${HOSTILE_CAP_KB:-16777216}"; /usr/bin/time -v -o "$report" "$@" >/dev/null 2>&1 ) || status=$?
    local peak wall
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report")
    printf '%-7s %8.1f MB  %9s  exit %s\n' "$label" "$(echo "$peak / 1024" | bc -l)" "$wall" "$status"
}

printf '%-40s %8s  %-7s %11s  %9s\n' file bytes command 'peak memory' time
for file in "$folder"/*; do
    [[ $file == *.txt || $file == *.dds ]] && continue
    name=$(basename "$file")
    size=$(stat -c %s "$file")
    printf '%-40s %8s  ' "$name" "$size"; measure info "$zqtex" info "$file"
    printf '%-40s %8s  ' "" ""; measure convert "$zqtex" convert "$file" -o "$folder/out.dds"
    printf '%-40s %8s  ' "" ""; measure slow "$zqtex" convert "$file" -o "$folder/out.dds" \
        --filter triangle,dither --mip-filter triangle --format R5G6B5
done
