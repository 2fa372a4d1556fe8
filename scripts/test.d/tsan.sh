#!/usr/bin/env bash
# ThreadSanitizer job: the library and the unit tests built with
# -fsanitize=thread (g++) in build-tsan; the multi-threaded stress test runs
# every configuration, then the rest of the unit suite. The driver's mutexes
# are announced to TSan by src/core/instance/driver_lock.h, so no suppression file is
# used: any report fails the job (exit code 66).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=${TARVIK_TSAN_DIR:-$root/build-tsan}
jobs=${TARVIK_JOBS:-$(nproc)}

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=thread -DTARVIK_BUILD_TOOLS=OFF >/dev/null
cmake --build "$dir" -j "$jobs"

export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 exitcode=66 second_deadlock_stack=1 history_size=4}
export TARVIK_STRESS_MS=${TARVIK_STRESS_MS:-2000}

echo "stress test (${TARVIK_STRESS_MS} ms per configuration)"
"$dir/tests/stress_test" --gtest_brief=1

# Tests that synchronise through QThread::wait() are left out: Qt 5's
# QWaitCondition cannot be announced to TSan, so their joins look like races.
qt_wait_tests='WriteQueue.ConcurrentCallersLoseNothing'

cd "$dir"
ctest -j "$jobs" --output-on-failure --timeout 600 -L unit \
      -E "^Modes/StressTest|^StressWatchdog|^(${qt_wait_tests})\$"
