#!/usr/bin/env bash
# The benchmark programs build (Release, as scripts/bench builds them), so
# that a change of the test kit or the library cannot leave scripts/bench
# broken until someone next measures. Runs none of them: the figures are
# scripts/bench's.
# Usage: scripts/test.d/bench-build.sh [--build-dir DIR]   (default: build-bench-ci)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=build-bench-ci
while [ "$#" -gt 0 ]; do
    case "$1" in
        --build-dir) [ "$#" -ge 2 ] || { echo "$0: --build-dir needs a directory" >&2; exit 2; }
                     dir=$2; shift 2 ;;
        -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
        *) echo "$0: unknown option '$1'" >&2; exit 2 ;;
    esac
done

scripts/deps base
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_BENCH=ON \
    -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_TOOLS=ON > /dev/null
cmake --build "$dir" -j "$(nproc)" --target bench_programs
