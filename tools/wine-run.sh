#!/usr/bin/env bash
# Runs a Windows program under wine in a prefix of its own, quietly and without dialogs: no debug
# output, no Mono or Gecko installer, no menu entries, and no X display unless one is named.
# Without an X display wine creates no window at all (CreateWindowEx fails) unless the prefix asks
# for its null display driver: --init does, so that the program's Win32 window opens, is painted,
# takes messages and closes as on Windows, only nobody sees it. With TARNWICK_WINE_DISPLAY set (an X
# display such as Xvfb's ":5"), --init chooses wine's X11 driver instead and every run shows its
# windows on that display.
# Usage: wine-run.sh PREFIX --init        makes a fresh prefix (removes an older one) and starts its
#                                         session with the desktop (--stop or --remove end it)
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
  graphics=x11
else
  graphics=null
fi

case "$1" in
  --init)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f >/dev/null 2>&1
    wineserver -w
    grep -q "\"Graphics\"=\"$graphics\"" "$WINEPREFIX/user.reg" ||
      { echo "wine prefix $WINEPREFIX: the display driver $graphics was not set" >&2; exit 1; }
    # The session stays, until 30 s after its last program, with its desktop process started here:
    # started by the first program of a session that makes a window, the desktop would keep that
    # program's output pipe open until the session ends, and the program would seem to run as long.
    wineserver -p30 </dev/null >/dev/null 2>&1
    wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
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
