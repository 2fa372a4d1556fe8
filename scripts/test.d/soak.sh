#!/usr/bin/env bash
# Fault soak job: tarvik-soak (tests/soak) drives the library over a
# pseudo-terminal served by tarvik-sim, which drops, corrupts, cuts short
# and spoils the check sum of its replies at several percent each, while
# screens write and read throughout. Then tarvik-soak verify checks the
# simulator's memory and the image against every write's reported fate,
# every value the screens saw during the run against its range's sequence of
# written values (tests/soak/value_sequence.h: stale values and bits too),
# that the faults were really injected, and that memory stayed bounded.
# In relay mode the simulator also holds replies back past the reply timeout
# (40 ms) but inside reply timeout + settle time (80 ms): a late reply must
# never show as another request's values (TARVIK_SOAK_DELAY_RATE, default 0.1).
#   TARVIK_SOAK_EXCHANGES=50000 scripts/test.d/soak.sh     the long soak
#   TARVIK_SOAK_MODES="link relay multi two"               operating modes run
# The mode "two" runs two lines at once in link mode, each on its own
# simulator and driver instance (tarvik-soak run --second-port), for a
# quarter of the exchanges (TARVIK_SOAK_TWO_EXCHANGES), and verifies each
# line against its own simulator: a write or value of one line on the other
# fails the check.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=${TARVIK_SOAK_DIR:-$root/build-soak}
jobs=${TARVIK_JOBS:-$(nproc)}
exchanges=${TARVIK_SOAK_EXCHANGES:-2500}
modes=${TARVIK_SOAK_MODES:-link relay two}
two_exchanges=${TARVIK_SOAK_TWO_EXCHANGES:-$(( (exchanges + 3) / 4 ))}
rate=${TARVIK_SOAK_FAULT_RATE:-0.03}
delay_rate=${TARVIK_SOAK_DELAY_RATE:-0.1}
growth_kb=${TARVIK_SOAK_MAX_RSS_GROWTH_KB:-4096}

cmake -S "$root/tests/soak" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs" --target tarvik-soak tarvik-sim
sim_bin=$dir/tarvik/tools/sim/tarvik-sim
soak_bin=$dir/tarvik-soak

out=$dir/last
rm -rf "$out"
mkdir -p "$out"
sim_pid=
second_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
    [ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null || true
}
trap cleanup EXIT

# Starts a simulator with the usual faults (seeds from $2) and the extra
# arguments after it, its output in $1-sim.json; sets started_pid and
# started_port.
start_sim() {
    local name=$1 seed=$2
    shift 2
    "$sim_bin" --baud 115200 --no-reply "$rate:${seed}1" --corrupt "$rate:${seed}2" \
        --short "$rate:${seed}3" --bad-checksum "$rate:${seed}4" "$@" \
        >"$out/$name-sim.json" 2>"$out/$name-sim.err" &
    started_pid=$!
    started_port=
    for _ in $(seq 100); do
        started_port=$(sed -n 's/^tarvik-sim: serving on //p' "$out/$name-sim.json")
        [ -n "$started_port" ] && return 0
        sleep 0.1
    done
    echo "soak: the simulator did not start" >&2; cat "$out/$name-sim.err" >&2; exit 1
}

# Two lines at once: link mode, a simulator each, a report each.
run_two() {
    local n=$two_exchanges faults=no_reply,corrupt,short,bad_checksum
    echo "soak (two lines): $n exchanges on each, faults at $rate each"
    start_sim two-1 1; sim_pid=$started_pid; local port1=$started_port
    start_sim two-2 5; second_pid=$started_pid; local port2=$started_port
    local run_status=0
    "$soak_bin" run --port "$port1" --second-port "$port2" --exchanges "$n" \
        --output "$out/two-1-soak.json" --second-output "$out/two-2-soak.json" \
        2>"$out/two-soak.err" || run_status=$?
    kill -TERM "$sim_pid" "$second_pid"
    wait "$sim_pid" || true
    wait "$second_pid" || true
    sim_pid=
    second_pid=
    for line in 1 2; do
        if [ ! -s "$out/two-$line-soak.json" ]; then
            echo "soak (two lines): the run failed" >&2; cat "$out/two-soak.err" >&2; status=1
            return
        fi
        echo "line $line:"
        "$soak_bin" verify --soak "$out/two-$line-soak.json" --sim "$out/two-$line-sim.json" \
            --faults "$faults" --min-exchanges "$n" --max-rss-growth-kb "$growth_kb" || status=1
    done
    [ "$run_status" -eq 0 ] || status=1
}

status=0
for mode in $modes; do
    if [ "$mode" = two ]; then
        run_two
        continue
    fi
    case "$mode" in
        link) sim_extra=(); soak_extra=(); faults=no_reply,corrupt,short,bad_checksum ;;
        relay) sim_extra=(--relay --delay "$delay_rate:15" --delay-ms 60); soak_extra=(--relay)
               faults=no_reply,corrupt,short,bad_checksum,delay ;;
        multi) sim_extra=(); soak_extra=(--multi-station); faults=no_reply,corrupt,short,bad_checksum ;;
        *) echo "soak: unknown mode '$mode'" >&2; exit 2 ;;
    esac
    echo "soak ($mode): $exchanges exchanges, faults at $rate each"
    "$sim_bin" --baud 115200 --no-reply "$rate:11" --corrupt "$rate:12" --short "$rate:13" \
        --bad-checksum "$rate:14" "${sim_extra[@]}" >"$out/$mode-sim.json" 2>"$out/$mode-sim.err" &
    sim_pid=$!
    port=
    for _ in $(seq 100); do
        port=$(sed -n 's/^tarvik-sim: serving on //p' "$out/$mode-sim.json")
        [ -n "$port" ] && break
        sleep 0.1
    done
    if [ -z "$port" ]; then
        echo "soak: the simulator did not start" >&2; cat "$out/$mode-sim.err" >&2; exit 1
    fi

    run_status=0
    "$soak_bin" run --port "$port" --exchanges "$exchanges" "${soak_extra[@]}" \
        --output "$out/$mode-soak.json" 2>"$out/$mode-soak.err" || run_status=$?
    sim_rss=$(awk '/^VmHWM/ {print $2}' "/proc/$sim_pid/status" 2>/dev/null || echo '?')
    kill -TERM "$sim_pid"
    wait "$sim_pid" || true
    sim_pid=
    echo "simulator peak resident size: ${sim_rss} kB"
    if [ "$run_status" -ne 0 ] && [ ! -s "$out/$mode-soak.json" ]; then
        echo "soak ($mode): the run failed" >&2; cat "$out/$mode-soak.err" >&2; status=1; continue
    fi
    "$soak_bin" verify --soak "$out/$mode-soak.json" --sim "$out/$mode-sim.json" \
        --faults "$faults" --min-exchanges "$exchanges" \
        --max-rss-growth-kb "$growth_kb" || status=1
    [ "$run_status" -eq 0 ] || status=1
done
exit "$status"
