#!/usr/bin/env bash
# other_d3d_files.sh: lists every Direct3D header (d3d*.h, d3d*.inl, in any subfolder) of the
# cross toolchain's include folders and every Direct3D import library (libd3d*.a) of its library
# folders, except the Direct3D 8 ones: d3d8.h, d3d8types.h, d3d8caps.h and libd3d8.a. Links are
# followed and listed under their own path. Fails when the compiler reports no folders.
set -euo pipefail

cross_cc=${ZQ_WINDOWS_CC:-i686-w64-mingw32-gcc-posix}
mapfile -t include_dirs < <(echo | "$cross_cc" -E -x c - -v 2>&1 |
  sed -n '/^#include <...> search starts here:/,/^End of search list./{s/^ //p}')
mapfile -t library_dirs < <("$cross_cc" -print-search-dirs | sed -n 's/^libraries: =//p' | tr ':' '\n')
if [ "${#include_dirs[@]}" -eq 0 ] || [ "${#library_dirs[@]}" -eq 0 ]; then
  echo "$cross_cc reports no include or library folders" >&2
  exit 1
fi
# The target's include folder holds links into the shared one.
shared_dir=/usr/share/mingw-w64/include

for dir in "${include_dirs[@]}" "$shared_dir"; do
  [ -d "$dir" ] || continue
  find -L "$dir" \( -iname 'd3d*.h' -o -iname 'd3d*.inl' \) \
    ! -name d3d8.h ! -name d3d8types.h ! -name d3d8caps.h -print 2>/dev/null || true
done | sort -u
for dir in "${library_dirs[@]}"; do
  [ -d "$dir" ] || continue
  find -L "$dir" -maxdepth 1 -iname 'libd3d*.a' ! -name libd3d8.a -print 2>/dev/null || true
done | sort -u
