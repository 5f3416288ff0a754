#!/usr/bin/env bash
# Peak memory and time of `zqvis render` on long songs: the generated song an hour long (FLAC),
# an hour of constant FLAC frames (50 KB) and a day of them at 8 kHz (160 KB, refused by the
# length limit). Small frames at 10 a second, so the figures are the audio path's, not the
# drawing's.
#   bench/zqvis/long_songs.sh [BUILD_DIR] [ZQVIS]
# ZQVIS defaults to BUILD_DIR's zqvis, so an older zqvis can be measured on the same songs.
set -euo pipefail
build=${1:-build}
zqvis=${2:-$build/apps/zqvis/zqvis}
ninja -C "$build" zqvis zqvis-song >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$build/apps/zqvis/zqvis-song" "$folder/ten_minutes.wav" --seconds 600
ffmpeg -v error -stream_loop 5 -i "$folder/ten_minutes.wav" -c:a flac "$folder/hour.flac"
ffmpeg -v error -f lavfi -i anullsrc=sample_rate=44100:channel_layout=stereo -t 3600 -c:a flac \
    -frame_size 65535 "$folder/constant_hour.flac"
ffmpeg -v error -f lavfi -i anullsrc=sample_rate=8000:channel_layout=mono -t 86400 -c:a flac \
    -frame_size 65535 "$folder/constant_day.flac"

printf '%-18s %10s %12s %9s  %s\n' song bytes 'peak memory' time result
for song in hour constant_hour constant_day; do
    file=$folder/$song.flac
    report=$folder/time.txt
    status=0
    # Under an address-space cap and a time limit, so that a runaway cannot take the machine
    # (default 8 GB and 300 s; exit 124 is the time limit).
    ( ulimit -v "${LONG_SONGS_CAP_KB:-8388608}"
      /usr/bin/time -v -o "$report" timeout "${LONG_SONGS_TIMEOUT:-300}" "$zqvis" render "$file" -o "$folder/out.mp4" --size 64x48 --fps 10 \
          >"$folder/out.txt" 2>&1 ) || status=$?
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$report")
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$report")
    result=$(tail -n 1 "$folder/out.txt" | sed "s|$folder/||g")
    printf '%-18s %10s %9.1f MB %9s  exit %s: %s\n' "$song" "$(stat -c %s "$file")" \
        "$(echo "$peak / 1024" | bc -l)" "$wall" "$status" "$result"
    rm -f "$folder/out.mp4"
done
