#!/usr/bin/env bash
# dxt_quality_photographs.sh [BENCHMARK ARGUMENTS...]: dxt_quality_bench on two photographs,
# printed as a table of picture, fit, Mpixel/s and RMSE (over red, green and blue, then of
# each).
#
# The photographs are astronaut.png (public domain, NASA) and coffee.png (CC0) as Debian's
# python3-skimage package ships them. The package is fetched once with apt-get download into
# the cache folder and the two pictures unpacked from it with dpkg-deb; nothing of it belongs
# in the tree.
#   ZQ_BENCH_DATA    the cache folder (default build/bench-data)
#   ZQ_BENCH_BINARY  the benchmark (default build/bench/pixels/dxt_quality_bench, built with
#                    ZQ_BUILD_BENCH=ON)
# Further arguments go to the benchmark, e.g. --benchmark_repetitions=5: each fit is then
# reported once, with the best speed of its repetitions (the machine may be shared; run it
# under taskset -c N to keep it on one processor).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

package=python3-skimage
version=0.19.3-8
pictures=(astronaut coffee)
inside=./usr/lib/python3/dist-packages/skimage/data

cache=${ZQ_BENCH_DATA:-$root/build/bench-data}
binary=${ZQ_BENCH_BINARY:-$root/build/bench/pixels/dxt_quality_bench}
if [ ! -x "$binary" ]; then
  echo "no benchmark at $binary: build dxt_quality_bench or set ZQ_BENCH_BINARY" >&2
  exit 1
fi

mkdir -p "$cache"
deb="$cache/${package}_${version}_all.deb"
if [ ! -f "$deb" ]; then
  if ! (cd "$cache" && apt-get download "$package=$version") >"$cache/download.log" 2>&1; then
    cat "$cache/download.log" >&2
    exit 1
  fi
fi
for picture in "${pictures[@]}"; do
  png="$cache/$picture.png"
  if [ ! -f "$png" ]; then
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "$inside/$picture.png" >"$png.part"
    mv "$png.part" "$png"
  fi
done

printf '%-10s %-12s %10s %8s %8s %8s %8s\n' picture fit Mpixel/s RMSE red green blue
for picture in "${pictures[@]}"; do
  # CSV: the header names the columns; the counters are quoted.
  ZQ_BENCH_PHOTOGRAPH="$cache/$picture.png" "$binary" --benchmark_filter='^Photograph' \
    --benchmark_format=csv "$@" 2>/dev/null |
    awk -F, -v picture="$picture" '
    NR == 1 {
      for (i = 1; i <= NF; ++i) { c = $i; gsub(/"/, "", c); column[c] = i }
      next
    }
    {
      name = $1; gsub(/"/, "", name); sub(/^Photograph/, "", name)
      if (name ~ /_(mean|median|stddev|cv)$/) next
      speed = $column["Mpixel/s"]
      if (!(name in best)) order[++count] = name
      if (!(name in best) || speed > best[name]) best[name] = speed
      line[name] = sprintf("%8.4f %8.4f %8.4f %8.4f", $column["RMSE"], $column["RMSE red"],
                           $column["RMSE green"], $column["RMSE blue"])
    }
    END {
      for (i = 1; i <= count; ++i) printf "%-10s %-12s %10.1f %s\n", picture, order[i], best[order[i]], line[order[i]]
    }'
done
