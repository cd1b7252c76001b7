#!/bin/sh
# Starts or stops the Linux-side libmodbus slave of the Windows stage (ctest fixture).
#   slave_ctl.sh start <slave program> <port file> <pid file>
#   slave_ctl.sh stop  <pid file>
set -eu
case "$1" in
start)
    program=$2 portfile=$3 pidfile=$4
    rm -f "$portfile"
    # Detached from ctest's pipes, or ctest would wait for the slave to end. Its lifetime
    # is bounded even if the stop step never runs.
    nohup "$program" "$portfile" 900 </dev/null >/dev/null 2>&1 &
    echo $! >"$pidfile"
    for _ in $(seq 100); do
        [ -s "$portfile" ] && exit 0
        sleep 0.05
    done
    echo "the slave did not start" >&2
    exit 1
    ;;
stop)
    pidfile=$2
    [ -s "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null || true
    rm -f "$pidfile"
    ;;
esac
