#!/usr/bin/env bash
# reactivity_music.sh [REPORT OPTIONS...]: the reactivity report (zqvis_reactivity) on real music
# not written by us: five pieces from two Debian game music packages, electronic and orchestral,
# as Ogg/Vorbis and MP3.
#
# The packages are fetched once with apt-get download into the cache folder and the pieces
# unpacked from them with dpkg-deb; nothing of them belongs in the tree.
#   ZQ_BENCH_DATA    the cache folder (default build/bench-data)
#   ZQ_BENCH_BINARY  the report (default build/bench/zqvis/zqvis_reactivity)
# Further arguments go to the report, e.g. --frames-dir build/bench-data/frames --seconds 8.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

# package=version, then the pieces taken from it
packages=(asc-music=1.3-6 drascula-music=1.0+ds4-2)
pieces=(
  ./usr/share/games/asc/music/machine_wars.mp3
  ./usr/share/games/asc/music/frontiers.mp3
  ./usr/share/scummvm/drascula/audio/track1.ogg
  ./usr/share/scummvm/drascula/audio/track2.ogg
  ./usr/share/scummvm/drascula/audio/track5.ogg
)

cache=${ZQ_BENCH_DATA:-$root/build/bench-data}
binary=${ZQ_BENCH_BINARY:-$root/build/bench/zqvis/zqvis_reactivity}
if [ ! -x "$binary" ]; then
  echo "no report at $binary: build zqvis_reactivity or set ZQ_BENCH_BINARY" >&2
  exit 1
fi

mkdir -p "$cache/music"
for entry in "${packages[@]}"; do
  package=${entry%%=*}
  version=${entry#*=}
  deb="$cache/${package}_${version}_all.deb"
  if [ ! -f "$deb" ]; then
    if ! (cd "$cache" && apt-get download "$package=$version") >"$cache/download.log" 2>&1; then
      cat "$cache/download.log" >&2
      exit 1
    fi
  fi
  contents=$(dpkg-deb -c "$deb")
  for piece in "${pieces[@]}"; do
    out="$cache/music/$(basename "$piece")"
    if [ ! -f "$out" ] && grep -q " ${piece}\$" <<<"$contents"; then
      dpkg-deb --fsys-tarfile "$deb" | tar -xO "$piece" >"$out.part"
      mv "$out.part" "$out"
    fi
  done
done

songs=()
for piece in "${pieces[@]}"; do
  songs+=("$cache/music/$(basename "$piece")")
done
"$binary" "$@" "${songs[@]}"
