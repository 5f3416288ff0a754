#!/usr/bin/env bash
# check_module.sh DLL [PICTURES_DIR]: checks the built module's PE headers with objdump:
#   - a 32-bit (PE32) DLL;
#   - exactly six exports, ordinals 1 to 6 with the six names, nothing else;
#   - the pictures as resources in language 1031, for each picture file present in PICTURES_DIR;
#   - imports from system DLLs only (the C/C++ runtime and the image libraries are linked in).
# Prints one line per check and fails if any check fails.
set -euo pipefail
dll=${1:?usage: check_module.sh DLL [PICTURES_DIR]}
pictures=${2:-}
objdump=i686-w64-mingw32-objdump
failed=0
# check NAME DETAIL COMMAND...: runs COMMAND; prints ok, or FAIL with DETAIL.
check() {
  local name=$1 detail=$2
  shift 2
  if "$@"; then echo "ok    $name"; else echo "FAIL  $name: $detail"; failed=1; fi
}
# matches EXTENDED_REGEX TEXT: some line of TEXT matches.
matches() { grep -qE -- "$1" <<<"$2"; }
# has_line TEXT LINE: TEXT has LINE as one of its lines.
has_line() { grep -qxF -- "$2" <<<"$1"; }

headers=$($objdump -p "$dll")

check "PE32 image" "not a 32-bit PE image" matches '^Magic[[:space:]]+010b' "$headers"
check "DLL image" "characteristics lack DLL" matches '^[[:space:]]+DLL$' "$headers"

# Exports: "[Ordinal/Name Pointer] Table" lists "[index] name" with ordinal = base + index.
exports=$(awk '
  /^Ordinal Base/ { base = $3 }
  /^[[:space:]]*Export Address Table[[:space:]]+[0-9a-f]+$/ { if (!counted) count = $4; counted = 1 }
  /\[Ordinal\/Name Pointer\] Table/ { listing = 1; next }
  listing && /^[[:space:]]*$/ { listing = 0 }
  listing { gsub(/[][]/, " "); printf "%d %s\n", $1 + base, $2 }
  END { printf "count %d\n", count + 0 }' <<<"$headers" | sort -n)
expected_exports=$(printf '%s\n' "1 InitVisual" "2 ReleaseVisual" "3 MakeVisual" \
  "4 GetVisualCount" "5 SetEffect" "6 ReleaseEffect" "count 6" | sort -n)
check "exports: ordinals 1-6, six names, nothing else" "$(tr '\n' ';' <<<"$exports")" \
  [ "$exports" = "$expected_exports" ]

# Resources: "Entry" lines nest type, name and language by their indentation.
resources=$(awk '
  /The .rsrc Resource Directory section/ { inside = 1; next }
  inside && /Entry:/ {
    column = index($0, "Entry:")
    if ($0 ~ /name: /) { value = $0; sub(/.*\]: /, "", value); sub(/,.*/, "", value) }
    else { value = $0; sub(/.*ID: 0x0*/, "", value); sub(/,.*/, "", value) }
    if (column < 9) type = value
    else if (column < 11) name = value
    else print type, name, value
  }' <<<"$headers")
if [ -n "$pictures" ]; then
  for entry in 2:3e9:bitmap_1001.bmp 2:3ea:bitmap_1002.bmp 2:3eb:bitmap_1003.bmp \
               2:3ed:bitmap_1005.bmp 2:3f1:bitmap_1009.bmp TGA:3ef:tga_1007.tga; do
    IFS=: read -r type id file <<<"$entry"
    if [ -f "$pictures/$file" ]; then
      check "resource $file (type $type, id 0x$id, language 1031)" "missing" \
        has_line "$resources" "$type $id 407"
    else
      echo "skip  resource $file: no picture file yet"
    fi
  done
fi

# Imports: system DLLs only.
allowed='^(kernel32|user32|gdi32|winmm|d3d8|msvcrt|advapi32|ntdll)\.dll$'
imports=$(awk '/DLL Name:/ { print tolower($3) }' <<<"$headers")
foreign=$(grep -vE "$allowed" <<<"$imports" || true)
check "imports from system DLLs only" "$(tr '\n' ' ' <<<"$foreign")" [ -z "$foreign" ]

exit $failed
