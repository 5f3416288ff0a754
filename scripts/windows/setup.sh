#!/usr/bin/env bash
# setup.sh: makes a Debian machine ready to cross-build the Windows module and test it under
# Wine. Idempotent and quick when everything is present.
#
# Besides installing, it prunes what must never be reached by accident: every Direct3D header
# of the cross toolchain but the three Direct3D 8 ones (and every Direct3D import library but
# d3d8's), and every d3d*.dll of the Wine installation but d3d8.dll and d3d9.dll.
set -euo pipefail
cd "$(dirname "$0")/../.."

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  # The package lists must learn about i386 before anything of it can be installed.
  "${sudo_cmd[@]}" apt-get update -qq
fi

# apt-get source needs a deb-src entry for bookworm itself (one for its security suite alone
# does not serve the sources); add ours when the suite's sources are not known yet.
src_list=/etc/apt/sources.list.d/zq-bookworm-src.sources
if [ ! -f "$src_list" ] && ! apt-get source --print-uris zlib/bookworm >/dev/null 2>&1; then
  "${sudo_cmd[@]}" tee "$src_list" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  "${sudo_cmd[@]}" apt-get update -qq
fi

bash scripts/install-packages.sh scripts/windows/packages-windows.txt

# Only the Direct3D 8 headers and import library of the cross toolchain stay (links, dangling
# ones too, are removed as links).
bash scripts/windows/other_d3d_files.sh | while IFS= read -r file; do
  "${sudo_cmd[@]}" rm -f "$file"
done

# Wine is only the runtime: of its Direct3D libraries only d3d8.dll (and d3d9.dll, which
# shares its code path) remain, with wined3d.dll beneath them.
bash scripts/windows/prune_wine_d3d.sh /usr/lib/i386-linux-gnu/wine /usr/lib/wine
