#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer job: the library, the tools
# and every test built with -fsanitize=address,undefined
# -fno-sanitize-recover=all (g++) in build-asan, then the whole CTest suite,
# the end-to-end tests of the tools included, with leak checks on. Any
# report fails the job.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=${TARVIK_ASAN_DIR:-$root/build-asan}
jobs=${TARVIK_JOBS:-$(nproc)}

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=address >/dev/null
cmake --build "$dir" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$dir"
status=0
ctest -j "$jobs" --output-on-failure --timeout 600 || status=1
exit "$status"
