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
#   TARVIK_SOAK_MODES="link relay multi"                   operating modes run
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=${TARVIK_SOAK_DIR:-$root/build-soak}
jobs=${TARVIK_JOBS:-$(nproc)}
exchanges=${TARVIK_SOAK_EXCHANGES:-2500}
modes=${TARVIK_SOAK_MODES:-link relay}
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
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

status=0
for mode in $modes; do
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
