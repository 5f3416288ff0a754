#!/usr/bin/env bash
# prune_wine_d3d.sh DIR...: deletes every d3d*.dll under the given folders (a Wine installation
# or a Wine prefix) except d3d8.dll and d3d9.dll. Folders that do not exist are skipped.
set -euo pipefail

for dir in "$@"; do
  [ -d "$dir" ] || continue
  find "$dir" -iname 'd3d*.dll' ! -iname 'd3d8.dll' ! -iname 'd3d9.dll' -print0 |
    xargs -0 -r rm -f
done
