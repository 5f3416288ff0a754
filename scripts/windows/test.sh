#!/usr/bin/env bash
# test.sh: builds the Windows module (build.sh), checks its PE headers (check_module.sh), then
# runs the Windows test host under Wine inside a virtual X server, with a time limit.
#
# ZQ_WINDOWS_EXPECT: effect kinds that must start and draw, comma-separated (default: every kind
# the module's GetVisualCount counts); every other kind is checked when it starts and reported as
# skipped when it does not.
# ZQ_WINDOWS_BUILD_DIR: the build folder (default build-windows).
set -euo pipefail
cd "$(dirname "$0")/../.."

build_dir=${ZQ_WINDOWS_BUILD_DIR:-build-windows}
expect=${ZQ_WINDOWS_EXPECT:-}
expect_option=()
[ -z "$expect" ] || expect_option=(--expect "$expect")
time_limit=${ZQ_WINDOWS_TIME_LIMIT:-900}

bash scripts/windows/build.sh "$build_dir"
dll=$build_dir/host/zq_visual.dll
host_exe=$build_dir/windows/test_host/zq_test_host.exe

echo "== PE checks of $dll"
bash scripts/windows/check_module.sh "$dll" resources

source scripts/windows/wine_env.sh "$build_dir"

# Nothing but the Direct3D 8 headers and libraries can be reached by accident.
echo "== pruned Direct3D headers and libraries"
other_d3d=$(bash scripts/windows/other_d3d_files.sh)
if [ -n "$other_d3d" ]; then
  echo "FAIL  d3d*.h, d3d*.inl or libd3d*.a files besides d3d8.h, d3d8types.h, d3d8caps.h and" \
    "libd3d8.a remain:" $other_d3d >&2
  exit 1
fi
echo "#include <d3d8.h>" | i686-w64-mingw32-gcc-posix -E -x c - >/dev/null
others=$(find /usr/lib/i386-linux-gnu/wine "$WINEPREFIX/drive_c/windows" -iname 'd3d*.dll' \
  ! -iname d3d8.dll ! -iname d3d9.dll 2>/dev/null || true)
if [ -n "$others" ]; then
  echo "FAIL  d3d*.dll libraries besides d3d8.dll and d3d9.dll remain: $others" >&2
  exit 1
fi
echo "ok    of d3d*.h, d3d*.inl, libd3d*.a and d3d*.dll only d3d8.h, d3d8types.h, d3d8caps.h," \
  "libd3d8.a and d3d8.dll/d3d9.dll remain"

run_dir=$build_dir/windows/run
rm -rf "$run_dir"
mkdir -p "$run_dir"
cp "$dll" "$host_exe" "$run_dir/"

# must_fail NAME PATTERN WHAT ARGS...: runs `wine ARGS...` in the run folder, which must exit
# non-zero and print a line matching PATTERN (its output goes to NAME.txt there).
must_fail() {
  local name=$1 pattern=$2 what=$3 status=0
  shift 3
  (
    cd "$run_dir"
    timeout --kill-after=30 120 xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" wine "$@" 2>&1
  ) > "$run_dir/$name.txt" || status=$?
  wineserver -k >/dev/null 2>&1 || true
  if [ "$status" -eq 0 ] || ! grep -q "$pattern" "$run_dir/$name.txt"; then
    cat "$run_dir/$name.txt" >&2
    echo "$what" >&2
    exit 1
  fi
}

# The host must report failure when there is nothing to test, or its passes mean nothing.
echo "== test host against a module that is not there (must fail)"
must_fail missing-module '^FAIL  module loads' "the test host did not report a missing module as a failure" \
  zq_test_host.exe --module no_such_module.dll

echo "== test host under Wine (expected effects: ${expect:-every kind the module counts})"
status=0
(
  cd "$run_dir"
  timeout --kill-after=30 "$time_limit" \
    xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
    wine zq_test_host.exe "${expect_option[@]}" 2>wine-stderr.txt
) | tee "$run_dir/report.txt" || status=$?
# Whatever the test host left of the Wine server for this prefix ends here.
wineserver -k >/dev/null 2>&1 || true

if [ "$status" -ne 0 ]; then
  tail -n 40 "$run_dir/wine-stderr.txt" >&2 || true
  echo "Windows test host failed (exit $status)" >&2
  exit 1
fi
if ! grep -qE '^[0-9]+ passed, 0 failed' "$run_dir/report.txt"; then
  echo "Windows test host gave no clean closing line" >&2
  exit 1
fi

# The trace player refuses what it cannot read, with a message.
echo "== trace player against a file that is not a trace (must be refused)"
cp "$build_dir/windows/trace_player/zq_trace_player.exe" "$run_dir/"
echo "not a trace" > "$run_dir/not-a-trace.trace"
must_fail not-a-trace '^refused not-a-trace.trace' "the trace player did not refuse a file that is not a trace" \
  zq_trace_player.exe not-a-trace.trace .
echo "ok    the trace player refuses a file that is not a trace"

# Every damaged or lying trace the Linux tests refuse (tests/platform_d3d8/bad_traces.h), refused
# by the trace player too, before it draws anything, with the record's number and why.
echo "== trace player against damaged and lying traces (each must be refused)"
linux_build=${ZQ_LINUX_BUILD_DIR:-build}
if [ ! -f "$linux_build/build.ninja" ]; then
  cmake -S . -B "$linux_build" -G Ninja -DZQ_BUILD_BENCH=OFF >/dev/null
fi
ninja -C "$linux_build" -j4 write_bad_traces >/dev/null
bad_dir=$run_dir/bad-traces
mkdir -p "$bad_dir"
"$linux_build/tests/platform_d3d8/write_bad_traces" "$bad_dir"
cp "$run_dir/zq_trace_player.exe" "$bad_dir/"
(
  cd "$bad_dir"
  timeout --kill-after=30 600 xvfb-run -a -s "-screen 0 640x480x24 -nolisten tcp" bash -c '
    cut -f1 expected.txt | while read -r name; do
      status=0
      wine zq_trace_player.exe "$name" . >"$name.txt" 2>&1 </dev/null || status=$?
      echo "$status" >"$name.status"
    done'
) || true
wineserver -k >/dev/null 2>&1 || true
refused_all=1
while IFS=$'\t' read -r name reason; do
  if [ "$(cat "$bad_dir/$name.status" 2>/dev/null)" != 2 ] || ! grep -qF "refused $name: $reason" "$bad_dir/$name.txt"; then
    cat "$bad_dir/$name.txt" >&2 || true
    echo "FAIL  the trace player did not refuse $name (exit 2) with: refused $name: $reason" >&2
    refused_all=0
  fi
done <"$bad_dir/expected.txt"
[ "$refused_all" -eq 1 ] || exit 1
echo "ok    the trace player refuses every damaged or lying trace, naming the record and why"

# The software device against Direct3D 8 on the same calls: a few frames of every effect and
# every small scene, none further apart than the figures committed beside the comparison.
echo "== software device against Direct3D 8 under Wine"
ZQ_COMPARE_FRAMES=6 ZQ_COMPARE_CHECK=docs/device_comparison/figures.txt ZQ_WINDOWS_BUILD_DIR="$build_dir" \
  bash scripts/windows/compare.sh "$build_dir/compare" >"$run_dir/compare.txt" || {
  cat "$run_dir/compare.txt" >&2
  exit 1
}
tail -n 1 "$run_dir/compare.txt"
