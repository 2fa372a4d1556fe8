#!/usr/bin/env bash
# libFuzzer job: builds the fuzz targets with clang++-14 in build-fuzz
# (fuzzer + ASan + UBSan, no recovery) and runs each one for
# TARVIK_FUZZ_SECONDS (default 60) from a copy of its seed corpus, so the
# repository does not grow. The targets run side by side. A crash, an
# invariant broken, a leak or a timeout fails the job; the input that did it
# is kept in build-fuzz/artifacts/. Inputs are at most 512 bytes and a process
# above 512 MB fails, as in the long campaign (scripts/fuzz-long).
#   TARVIK_FUZZ_SECONDS=600 scripts/test.d/fuzz.sh    a longer run
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=${TARVIK_FUZZ_DIR:-$root/build-fuzz}
jobs=${TARVIK_JOBS:-$(nproc)}
seconds=${TARVIK_FUZZ_SECONDS:-60}

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_FUZZ=ON -DTARVIK_BUILD_TESTS=OFF \
      -DTARVIK_BUILD_TOOLS=OFF >/dev/null

targets=()
for src in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$src" _fuzz.cpp)
    targets+=("fuzz_$name")
done
cmake --build "$dir" -j "$jobs" --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$dir/artifacts"

pids=()
for t in "${targets[@]}"; do
    mkdir -p "$work/$t"
    cp "$root/fuzz/corpus/$t"/* "$work/$t/" 2>/dev/null || true
    "$dir/fuzz/$t" "$work/$t" -max_total_time="$seconds" -max_len=512 -timeout=30 \
        -rss_limit_mb=512 \
        -print_final_stats=1 -artifact_prefix="$dir/artifacts/$t-" >"$work/$t.log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$t.log" | tail -1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/$t.log")
    echo "$t: $status, ${runs:-?} runs, ${rate:-?}/s, ${done_line:-no summary}"
    if [ "$status" != ok ]; then
        grep -E -m 12 -A 12 'invariant broken|runtime error|ERROR: |SUMMARY' "$work/$t.log" || tail -40 "$work/$t.log"
        ls "$dir/artifacts/$t-"* 2>/dev/null | sed 's/^/  input kept: /' || true
    fi
done
exit "$failed"
