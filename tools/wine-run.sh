#!/usr/bin/env bash
# Runs a Windows program under wine in a prefix of its own, quietly and without dialogs: no debug
# output, no Mono or Gecko installer, no menu entries, no X display (TARNWICK_WINE_DISPLAY names one
# to keep, e.g. an Xvfb of the caller's own).
# Usage: wine-run.sh PREFIX --init        makes a fresh prefix (removes an older one)
#        wine-run.sh PREFIX --stop        ends the prefix's wine server and its programs
#        wine-run.sh PREFIX --remove      ends them and removes the prefix (it takes ~0.7 GB)
#        wine-run.sh PREFIX PROGRAM [ARG...]   runs PROGRAM, returns its exit status
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 PREFIX --init | --stop | PROGRAM [ARG...]" >&2; exit 2; }
prefix="$1"
shift
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX="$(cd "$(dirname "$prefix")" && pwd)/$(basename "$prefix")"
export WINEARCH=win64
export WINEDEBUG="${TARNWICK_WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ -n "${TARNWICK_WINE_DISPLAY:-}" ]; then
  export DISPLAY="$TARNWICK_WINE_DISPLAY"
fi

case "$1" in
  --init)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
    [ -f "$WINEPREFIX/system.reg" ] || { echo "wine prefix $WINEPREFIX was not made" >&2; exit 1; }
    ;;
  --stop)
    wineserver -k 2>/dev/null || true
    ;;
  --remove)
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    ;;
  *)
    exec wine "$@"
    ;;
esac
