#!/bin/sh
# Runs a Windows program under Wine, in a Wine prefix of the build's own.
#
# Usage: wine.sh PREFIX PROGRAM.exe [ARGUMENT...]
#        wine.sh PREFIX --server COMMAND [ARGUMENT...]
#
# The first run makes PREFIX (a few seconds and some 700 MB) and tells Wine's X11 driver to
# leave windows unmanaged: without a window manager (a virtual X display), Wine would
# otherwise wait two seconds at every window's close. Wine's own messages are silenced; the
# program's standard streams and exit code are its own. As the build's emulator
# (CMAKE_CROSSCOMPILING_EMULATOR) it runs the host tools and the tests.
#
# With --server, COMMAND (a test run that starts many Windows programs) runs with the prefix's
# Wine server kept up meanwhile, so that each program starts in a few hundredths of a second
# instead of half a second; the server, and whatever Windows program is left, is stopped
# after. The exit code is COMMAND's.
set -eu
[ $# -ge 2 ] || {
    echo "usage: wine.sh PREFIX PROGRAM.exe [ARGUMENT...] | PREFIX --server COMMAND..." >&2
    exit 2
}
mkdir -p "$1"
WINEPREFIX=$(cd "$1" && pwd)
shift
export WINEPREFIX WINEDEBUG=-all
command -v wine >/dev/null || {
    echo "wine.sh: wine is missing (tools/install-deps.sh windows)" >&2
    exit 127
}

if [ ! -f "$WINEPREFIX/.made" ]; then
    # One maker at a time: programs started together in a new prefix wait for it.
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.made" ]; then
        # No Mono or Gecko: nothing here uses .NET or HTML, and Wine would ask for them.
        WINEDLLOVERRIDES="mscoree,mshtml=" wine wineboot --init >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        wineserver -w
        : >"$WINEPREFIX/.made"
    fi
    exec 9>&-
fi

if [ "$1" = --server ]; then
    shift
    # (A server that is up already is kept up.)
    wineserver -p 2>/dev/null || true
    # The prefix's own processes (services, devices) start with the first program and live as
    # long as the server: started here, away from COMMAND's streams, they hold no pipe of a
    # test's open (ctest would wait for it until the server stops). Not the desktop's: that
    # one takes the X display of the first program with a window.
    WINEDLLOVERRIDES="explorer.exe=d" wine wineboot </dev/null >/dev/null 2>&1 || true
    status=0
    "$@" || status=$?
    wineserver -k 2>/dev/null || true
    exit "$status"
fi
exec wine "$@"
