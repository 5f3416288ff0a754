#!/usr/bin/env bash
# format.sh: format every tracked C++ file in place with the tree's .clang-format.
# format.sh --check: change nothing; list the files that are not formatted, then run clang-tidy's
# naming and braces check (.clang-tidy) over the C++ files of a build's compile database and list
# its findings; exit 1 if either finds anything.
# CLANG_TIDY picks clang-tidy (default clang-tidy-14, else clang-tidy; it must be version 14);
# TIDY_BUILD_DIR the build whose compile_commands.json is used (default build; without one, build-tidy is configured for it);
# WINDOWS_TIDY_BUILD_DIR the Windows build whose database adds the Windows-only sources (default
# build-windows; skipped with a note when it has none).
# CLANG_FORMAT picks the binary (default clang-format). Versions lay some code out differently,
# so use the version the tree was formatted with (14).
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
wanted_major=14

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

version=$("$clang_format" --version)
major=$(sed -n 's/.*version \([0-9]*\).*/\1/p' <<<"$version")
if [ "$major" != "$wanted_major" ]; then
  echo "format.sh: warning: $version; the tree is formatted with clang-format $wanted_major" >&2
fi

jobs=$(nproc 2>/dev/null || echo 4)

if [ "$check" = 0 ]; then
  git ls-files -z '*.h' '*.cpp' | xargs -0 -r -P "$jobs" -n 16 "$clang_format" -i --style=file
  exit 0
fi

# Prints the file's name when formatting would change it; fails when clang-format does.
check_one() {
  local formatted
  formatted=$(mktemp)
  if ! "$1" --style=file "$2" >"$formatted"; then
    rm -f "$formatted"
    echo "format.sh: $1 failed on $2" >&2
    return 255
  fi
  cmp -s "$formatted" "$2" || echo "$2"
  rm -f "$formatted"
}
export -f check_one

status=0
unformatted=$(git ls-files -z '*.h' '*.cpp' |
  xargs -0 -r -P "$jobs" -I{} bash -c 'check_one "$@"' _ "$clang_format" {} | sort)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run scripts/format.sh):"
  echo "$unformatted"
  status=1
fi

# The naming and braces check. Only files in the compile database are checked (the Windows-only
# sources are not in a Linux build); the headers they include are checked through them.
clang_tidy=${CLANG_TIDY:-}
if [ -z "$clang_tidy" ]; then
  clang_tidy=clang-tidy-$wanted_major
  command -v "$clang_tidy" >/dev/null || clang_tidy=clang-tidy
fi
if ! tidy_version=$("$clang_tidy" --version 2>/dev/null); then
  echo "format.sh: $clang_tidy not found; the naming check needs clang-tidy $wanted_major (Debian clang-tidy-$wanted_major)" >&2
  exit 1
fi
tidy_major=$(sed -n 's/.*version \([0-9]*\).*/\1/p' <<<"$tidy_version" | head -n 1)
if [ "$tidy_major" != "$wanted_major" ]; then
  echo "format.sh: $clang_tidy is version ${tidy_major:-unknown}; the naming check needs clang-tidy $wanted_major" \
    "(set CLANG_TIDY=clang-tidy-$wanted_major)" >&2
  exit 1
fi

build_dir=${TIDY_BUILD_DIR:-build}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  build_dir=build-tidy
  if [ ! -f "$build_dir/compile_commands.json" ]; then
    echo "format.sh: no compile database in ${TIDY_BUILD_DIR:-build}; configuring $build_dir for it" >&2
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  fi
fi

root=$(pwd)
in_database=$(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$build_dir/compile_commands.json" | sort -u)
checked=$(git ls-files '*.cpp' | sed "s|^|$root/|" | sort | comm -12 - <(echo "$in_database"))
if [ -z "$checked" ]; then
  echo "format.sh: no tracked file is in $build_dir/compile_commands.json" >&2
  exit 1
fi

tidy_output=$(mktemp)
tidy_errors=$(mktemp)
windows_database=$(mktemp -d)
trap 'rm -rf "$tidy_output" "$tidy_errors" "$windows_database"' EXIT
tidy_failed=0
tr '\n' '\0' <<<"$checked" |
  xargs -0 -r -P "$jobs" -n 4 "$clang_tidy" -p "$build_dir" --quiet >"$tidy_output" 2>>"$tidy_errors" || tidy_failed=1

# The Windows-only sources, when a Windows build's database is there (scripts/windows/build.sh makes
# build-windows): clang-tidy parses them for the cross compiler's target with its C++ headers.
windows_dir=${WINDOWS_TIDY_BUILD_DIR:-build-windows}
if [ -f "$windows_dir/compile_commands.json" ]; then
  windows_checked=$(sed -n 's/^ *"file": "\(.*\.cpp\)",\{0,1\}$/\1/p' "$windows_dir/compile_commands.json" | sort -u |
    comm -23 - <(echo "$in_database") | comm -12 - <(git ls-files '*.cpp' | sed "s|^|$root/|" | sort))
  cross_compiler=$(sed -n 's/^ *"command": "\([^ ]*g++[^ ]*\) .*/\1/p' "$windows_dir/compile_commands.json" | head -n 1)
  if [ -n "$windows_checked" ] && [ -n "$cross_compiler" ]; then
    # GCC's flag that clang does not know is left out.
    sed 's/ -fno-keep-inline-dllexport//g' "$windows_dir/compile_commands.json" >"$windows_database/compile_commands.json"
    target=$("$cross_compiler" -dumpmachine)
    windows_args=(--extra-arg=--target="$target")
    while read -r dir; do
      windows_args+=(--extra-arg=-isystem"$dir")
    done < <("$cross_compiler" -E -x c++ - -v </dev/null 2>&1 | sed -n '/^#include <...>/,/^End of search/p' |
      sed -n 's/^ \(\/.*\)$/\1/p')
    tr '\n' '\0' <<<"$windows_checked" |
      xargs -0 -r -P "$jobs" -n 2 "$clang_tidy" -p "$windows_database" --quiet "${windows_args[@]}" \
        >>"$tidy_output" 2>>"$tidy_errors" || tidy_failed=1
  fi
else
  echo "format.sh: no $windows_dir/compile_commands.json (scripts/windows/build.sh); the Windows-only sources are not checked" >&2
fi

findings=$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' "$tidy_output" | sed "s|^$root/||" | sort -u -t: -k1,1 -k2,2n -k3,3n || true)
if [ -n "$findings" ]; then
  echo "Naming and braces findings (.clang-tidy; see README, Code style):"
  echo "$findings"
  status=1
elif [ "$tidy_failed" = 1 ]; then
  grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' "$tidy_errors" >&2 || true
  grep -E 'error:' "$tidy_output" >&2 || true
  echo "format.sh: $clang_tidy failed" >&2
  status=1
fi
exit "$status"
