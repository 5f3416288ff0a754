#!/usr/bin/env bash
# compare.sh [OUT_DIR]: draws the same traces with the software device and with Direct3D 8 under
# Wine (in a virtual X server), and measures each frame: the mean absolute difference per
# channel and the share of pixels more than 8 levels apart.
#
# Traces: every effect (virtual clock, fixed data, a fresh module) and every small device scene
# of `zqcompare scenes`. OUT_DIR (default build/compare) receives, per trace NAME, NAME.trace,
# NAME/windows/frameNNN.ppm, NAME/figures.txt, NAME/differenceNNN.png and NAME/worst.png;
# and for all traces figures.txt, one line "NAME FRAME RED GREEN BLUE OVER%" per frame, and
# table.md, a markdown table of them.
#
#   ZQ_COMPARE_FRAMES  frames per effect (default 16)
#   ZQ_COMPARE_ONLY    the traces to draw, space-separated (default all)
#   ZQ_COMPARE_CHECK   a figures file: fail when a frame it holds is now further apart (its
#                      share over 8 levels up by more than ZQ_COMPARE_SLACK percentage points,
#                      or a channel's mean difference by more than ZQ_COMPARE_SLACK levels;
#                      default 0.05; both devices draw the same trace the same way every time)
#   ZQ_LINUX_BUILD_DIR (default build, configured) and ZQ_WINDOWS_BUILD_DIR (default build-windows)
set -euo pipefail
cd "$(dirname "$0")/../.."

out=${1:-build/compare}
linux_build=${ZQ_LINUX_BUILD_DIR:-build}
windows_build=${ZQ_WINDOWS_BUILD_DIR:-build-windows}
effect_frames=${ZQ_COMPARE_FRAMES:-16}
slack=${ZQ_COMPARE_SLACK:-0.05}

if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DZQ_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$linux_build" -j4 zqcompare >/dev/null
bash scripts/windows/build.sh "$windows_build" >/dev/null
source scripts/windows/wine_env.sh "$windows_build" >/dev/null
tool=$PWD/$linux_build/apps/zqcompare/zqcompare
player=$PWD/$windows_build/windows/trace_player/zq_trace_player.exe

names=${ZQ_COMPARE_ONLY:-"$("$tool" effects | sed 's/^/effect/' | tr '\n' ' ')$("$tool" scenes | cut -d' ' -f1 | tr '\n' ' ')"}
mkdir -p "$out"
: > "$out/figures.txt"
for name in $names; do
  rm -rf "${out:?}/$name"
  mkdir -p "$out/$name/windows"
  case $name in
    effect[0-9]*) "$tool" record-effect "${name#effect}" "$effect_frames" "$out/$name.trace"; scale=1 ;;
    *) "$tool" record-scene "$name" "$out/$name.trace"; scale=2 ;;
  esac
  if ! timeout --kill-after=30 300 xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" \
      wine "$player" "$out/$name.trace" "$out/$name/windows" >"$out/$name/player.txt" 2>/dev/null; then
    wineserver -k >/dev/null 2>&1 || true
    cat "$out/$name/player.txt" >&2
    echo "the trace player failed on $name" >&2
    exit 1
  fi
  wineserver -k >/dev/null 2>&1 || true
  "$tool" compare "$out/$name.trace" "$out/$name/windows" "$out/$name" --scale "$scale" >"$out/$name/report.txt"
  sed "s/^/$name /" "$out/$name/figures.txt" >>"$out/figures.txt"
done

# The table: per trace, the worst frame by share of differing pixels, and the mean over frames.
awk '
  { n[$1]++; share = $6; mean = ($3 + $4 + $5) / 3; sum[$1] += share
    if (!($1 in worst) || share > worst[$1]) { worst[$1] = share; at[$1] = $2; r[$1] = $3; g[$1] = $4; b[$1] = $5 }
    if (!($1 in order)) { order[$1] = ++count; names[count] = $1 } }
  END {
    print "| trace | frames | worst frame | mean abs. difference R / G / B (worst frame) | pixels > 8 levels (worst frame) | pixels > 8 levels (mean of frames) |"
    print "| --- | ---: | ---: | ---: | ---: | ---: |"
    for (i = 1; i <= count; i++) { t = names[i]
      printf "| %s | %d | %d | %.2f / %.2f / %.2f | %.2f%% | %.2f%% |\n", t, n[t], at[t], r[t], g[t], b[t], worst[t], sum[t] / n[t] }
  }' "$out/figures.txt" >"$out/table.md"
cat "$out/table.md"

if [ -n "${ZQ_COMPARE_CHECK:-}" ]; then
  # Every frame measured now that the file holds must be no further apart than it was.
  if ! awk -v slack="$slack" '
      NR == FNR { for (i = 3; i <= 6; i++) reached[$1 " " $2, i] = $i; known[$1 " " $2] = 1; next }
      ($1 " " $2) in known { checked++; key = $1 " " $2; worse = 0
        for (i = 3; i <= 6; i++) if ($i > reached[key, i] + slack) worse = 1
        if (worse) {
          printf "FAIL  %s frame %s: mean %s / %s / %s levels, %s%% of pixels more than 8 levels apart;" \
            " was %s / %s / %s, %s%%\n", $1, $2, $3, $4, $5, $6,
            reached[key, 3], reached[key, 4], reached[key, 5], reached[key, 6]
          failed++ } }
      END { printf "%d frames checked against the figures they reached, %d further apart\n", checked, failed
            printf "compare: %d passed, %d failed\n", checked - failed, failed
            exit (checked == 0 || failed > 0) }' "$ZQ_COMPARE_CHECK" "$out/figures.txt"; then
    echo "the software device moved away from Direct3D 8 (pictures under $out)" >&2
    exit 1
  fi
fi
