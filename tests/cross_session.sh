#!/bin/sh
# quenda-poll against quenda-sim, both run through the emulator given after the programs
# (qemu-user for a cross build; nothing on the host), over loopback TCP and over the
# pseudo-terminal the simulator creates (RTU): every value read, once and in a live poll,
# is the one the simulator serves from its memory file, and what is written reads back.
#   cross_session.sh QUENDA_SIM QUENDA_POLL MEMORY_FILE [EMULATOR...]
set -eu
sim=$1
poll=$2
memory=$3
shift 3
run=$* # the emulator's words (none of them holds a space)
work=$(mktemp -d)
sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=
}
trap 'stop_sim; rm -rf "$work"' EXIT
failures=0

# start_sim PATTERN ARGS...: starts the simulator with ARGS and waits (at most 10 s) for
# the line naming its port or pseudo-terminal; $found is the pattern's match.
start_sim() {
    pattern=$1
    shift
    # shellcheck disable=SC2086
    $run "$sim" "$@" --static --memory "$memory" --duration 60 >"$work/sim.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        found=$(grep -o "$pattern" "$work/sim.out" || true)
        [ -z "$found" ] || return 0
        sleep 0.1
    done
    echo "quenda-sim did not start:" >&2
    cat "$work/sim.out" >&2
    exit 1
}

# check EXPECTED OPTIONS [VALUES]: quenda-poll's output (both streams) is EXPECTED exactly.
# Neither OPTIONS nor VALUES holds a word with a space.
check() {
    # shellcheck disable=SC2086
    actual=$($run "$poll" -q $2 $target ${3:-} 2>&1) || true
    if [ "$actual" != "$1" ]; then
        printf 'FAIL quenda-poll %s %s %s\n  expected: %s\n  got:      %s\n' "$2" "$target" \
            "${3:-}" "$1" "$actual"
        failures=$((failures + 1))
    fi
}

# The same session on each line; $target ends quenda-poll's arguments.
session() {
    check "$(printf '[100]: 1200\n[101]: 255\n[102]: -5')" '-1 -t 4:int16 -r 100 -c 3'
    check '[11]: 3.141593' '-1 -t 3:float -r 11'
    check "$(printf '[1000]: 230.1\n[1002]: 229.8\n[1004]: 231')" '-1 -B -t 3:float -r 1000 -c 3'
    check '[1006]: 123456789012' '-1 -B -t 3:uint64 -r 1006'
    check '[13]: 2.71828182845905' '-1 -t 3:double -r 13'
    check '[300]: Meter 7' '-1 -t 4:string -r 300 -c 4'
    check "$(printf '[20]: 1\n[21]: 0\n[22]: 1\n[23]: 1')" '-1 -t 0 -r 20 -c 4'
    check '' '-t 4:int16 -r 400' '11 22 -3'
    check "$(printf '[400]: 11\n[401]: 22\n[402]: -3')" '-1 -t 4:int16 -r 400 -c 3'
    check '' '-t 4:float -r 410' '-- -1.5'
    check '[410]: -1.5' '-1 -t 4:float -r 410'
    # The live poll: the library's worker reads the block each cycle.
    # shellcheck disable=SC2086
    rows=$($run "$poll" -q --csv -l 50 --duration 0.6 -B -t 3:float -r 1000 -c 3 $target 2>&1) ||
        true
    good=$(printf '%s\n' "$rows" | grep -c '^[0-9.]*,1,0,0,[0-9]*,230.1,229.8,231$' || true)
    if [ "$good" -lt 2 ]; then
        printf 'FAIL live poll on %s: fewer than 2 good cycles\n%s\n' "$target" "$rows"
        failures=$((failures + 1))
    fi
}

start_sim 'port [0-9]*' --port 0
port=${found#port }
target="-p $port 127.0.0.1"
session
echo "TCP session on port $port done"
stop_sim

start_sim '/dev/[^ ]*' --rtu --slave 17
device=$found
target="-m rtu -a 17 $device"
session
echo "RTU session on $device done"
stop_sim

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
