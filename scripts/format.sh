#!/usr/bin/env bash
# format.sh: format every tracked C++ file in place with the tree's .clang-format.
# format.sh --check: change nothing; list the files that are not formatted and exit 1 if any.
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

unformatted=$(git ls-files -z '*.h' '*.cpp' |
  xargs -0 -r -P "$jobs" -I{} bash -c 'check_one "$@"' _ "$clang_format" {} | sort)
if [ -n "$unformatted" ]; then
  echo "Not formatted (run scripts/format.sh):"
  echo "$unformatted"
  exit 1
fi
