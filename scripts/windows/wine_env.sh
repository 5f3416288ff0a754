# wine_env.sh BUILD_DIR (sourced): the Wine environment of the Windows programs in BUILD_DIR.
# A prefix of our own, made once per build folder; its copies of Wine's Direct3D libraries are
# pruned like the installation's.
export WINEPREFIX=$PWD/$1/wineprefix
export WINEARCH=win32
export WINEDEBUG=-all
# No prompts for the .NET and HTML runtimes, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== making the Wine prefix"
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi
bash scripts/windows/prune_wine_d3d.sh "$WINEPREFIX/drive_c/windows"
