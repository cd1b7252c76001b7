#!/bin/sh
# The emulator of the Windows tests (CMAKE_CROSSCOMPILING_EMULATOR):
#   wine_run.sh <Wine prefix> <program.exe> [arguments...]
# runs the program under Wine in that prefix, which must exist (scripts/test-windows
# creates it once with `wineboot -i`).
#
# Wine's own background processes (its server and the prefix's services) must not inherit
# the caller's output pipes: ctest and test discovery wait until those pipes close, and the
# services would keep them open. So the server is started here, detached, when none runs
# for the prefix, and the services with it; the program then joins them. The server ends
# 30 s after its last program (scripts/test-windows ends it at once).
set -eu
export WINEPREFIX="$1"
export WINEDEBUG="${WINEDEBUG:--all}"
shift
if [ ! -d "$WINEPREFIX/drive_c" ]; then
    echo "no Wine prefix at $WINEPREFIX (scripts/test-windows creates it)" >&2
    exit 1
fi
(
    # One program at a time starts the server; the others find it running.
    flock 9
    # Neither may keep the lock (fd 9) either.
    if wineserver -p30 </dev/null >/dev/null 2>&1 9>&-; then
        wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$WINEPREFIX/.quenda-wine-lock"
exec wine "$@"
