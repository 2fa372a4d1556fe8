#!/usr/bin/env bash
# The panel's target: cross build for 32-bit ARM (arm-linux-gnueabihf) of the
# library, the tests and the tools, every CTest test under qemu-arm, the
# record layout with 4-byte pointers, the exported symbols of the ARM
# library, and the armhf packages with a host program built against them.
# Usage: scripts/test.d/armhf.sh [--asan]
#   --asan  also the whole suite built with AddressSanitizer and UBSan
#           (build-armhf-asan; about 14 minutes more on two cores)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
asan=0
for arg in "$@"; do
    case "$arg" in
        --asan) asan=1 ;;
        -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
        *) echo "$0: unknown option '$arg'" >&2; exit 2 ;;
    esac
done
jobs=$(nproc)
dir=build-armhf

scripts/deps armhf packaging
start=$SECONDS

# configure DIR [cmake options...]
configure() {
    local d=$1; shift
    cmake -S "$root" -B "$d" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" \
        -DTARVIK_BUILD_TESTS=ON -DTARVIK_BUILD_TOOLS=ON -DTARVIK_BUILD_BENCH=OFF -DTARVIK_BUILD_FUZZ=OFF "$@" > /dev/null
}

# The suite runs in a PID namespace of its own. Under qemu-arm, Qt 5.15's
# QProcess cannot start a child (qemu-user 7.2 rejects clone with
# CLONE_PIDFD) and its kill() then signals pid -1: every process the user
# may signal. Confined, such a signal ends only the suite's own programs.
confine=()
for try in "unshare --pid --fork --mount-proc" "unshare --user --map-root-user --pid --fork --mount-proc"; do
    read -ra cmd <<< "$try"
    if "${cmd[@]}" true 2> /dev/null; then
        confine=("${cmd[@]}")
        break
    fi
done
# run_suite DIR: every CTest test of DIR, through the toolchain's emulator.
run_suite() {
    local args=(--test-dir "$1" -j "$jobs" --output-on-failure --timeout 300 "${@:2}")
    if [ "${#confine[@]}" -eq 0 ]; then
        echo "armhf: no PID namespace here; the tests that start programs (label e2e) are not run" >&2
        args+=(-LE e2e)
    fi
    "${confine[@]}" ctest "${args[@]}"
}

# -O2 as the plain build, without debug information (a sixth of the compile
# time; the packages are stripped anyway).
configure "$dir" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
cmake --build "$dir" -j "$jobs"
built=$SECONDS
# shellcheck source=/dev/null
. "$dir/packaging-facts.sh" # TARVIK_EMULATOR, TARVIK_NM

echo "--- record layout on arm-linux-gnueabihf (sizes and offsets in bytes)"
"$TARVIK_EMULATOR" "$dir/tests/abi_layout_test" --gtest_color=no

echo "--- exported symbols of the ARM library"
tests/check_symbols.sh "$dir/libTarvik.so" src/tarvik.map "$TARVIK_NM"

echo "--- NEON instructions only in the paths chosen at load"
tests/check_neon_places.sh "$dir/libTarvik.so" "${TARVIK_NM%nm}objdump"

# A failing suite does not stop the package checks; the job fails at the end.
status=0
echo "--- every unit test under $(basename "$TARVIK_EMULATOR")"
run_suite "$dir" -LE e2e || status=1

# An emulated test program cannot start processes, so the end-to-end tests of
# the plain build drive the ARM tarvik-sim and tarvik-host (with the ARM
# library) through the emulator themselves.
echo "--- end-to-end tests: ARM tarvik-sim and tarvik-host under $(basename "$TARVIK_EMULATOR")"
cmake -S "$root" -B build -G Ninja > /dev/null
cmake --build build -j "$jobs"
qtcore=$(ls /usr/lib/arm-linux-gnueabihf/libQt5Core.so.5 2> /dev/null || true)
TARVIK_E2E_SIM="$root/$dir/tools/sim/tarvik-sim" \
TARVIK_E2E_HOST="$root/$dir/tools/host/tarvik-host" \
TARVIK_E2E_LIBRARY="$root/$dir/libTarvik.so.1" \
TARVIK_E2E_QTCORE="$qtcore" \
TARVIK_E2E_EMULATOR="$TARVIK_EMULATOR" \
    ctest --test-dir build -L e2e -j "$jobs" --output-on-failure --timeout 300 || status=1
tested=$SECONDS

echo "--- armhf packages"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-armhf.XXXXXX")
trap 'rm -rf "$work"' EXIT
tests/packaging/check_packages.sh "$dir" "$work/packages" || status=1
packaged=$SECONDS
echo "armhf: build $((built - start)) s, tests $((tested - built)) s, packages $((packaged - tested)) s"

[ "$asan" -eq 1 ] || exit "$status"

# LeakSanitizer does not work under qemu; the build runs the test programs
# too (test discovery), so the options hold from here on. In Thumb state,
# which is the compiler's default, UBSan takes a reference to a function for
# a misaligned one (a Thumb function's address is odd); ARM state keeps the
# alignment check for data.
echo "--- AddressSanitizer and UBSan under $(basename "$TARVIK_EMULATOR")"
export ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
configure "$dir-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_SANITIZE=address -DCMAKE_CXX_FLAGS=-marm
cmake --build "$dir-asan" -j "$jobs"
run_suite "$dir-asan" -LE e2e || status=1
echo "armhf --asan: $((SECONDS - packaged)) s"
exit "$status"
