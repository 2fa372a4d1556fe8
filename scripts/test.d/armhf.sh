#!/usr/bin/env bash
# The panel's target: cross build for 32-bit ARM (arm-linux-gnueabihf) of the
# library, the tests and the tools, every CTest test under qemu-arm, the
# record layout with 4-byte pointers, the exported symbols of the ARM
# library, and the armhf packages with a host program built against them.
# Usage: scripts/test.d/armhf.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
case "${1:-}" in
    "") ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "$0: unknown option '$1'" >&2; exit 2 ;;
esac
jobs=$(nproc)
dir=build-armhf

scripts/deps armhf
start=$SECONDS

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-armhf.cmake" \
    -DTARVIK_BUILD_TESTS=ON -DTARVIK_BUILD_TOOLS=ON -DTARVIK_BUILD_BENCH=OFF -DTARVIK_BUILD_FUZZ=OFF > /dev/null
cmake --build "$dir" -j "$jobs"
built=$SECONDS
# shellcheck source=/dev/null
. "$dir/packaging-facts.sh" # TARVIK_EMULATOR, TARVIK_NM

echo "--- record layout on arm-linux-gnueabihf (sizes and offsets in bytes)"
"$TARVIK_EMULATOR" "$dir/tests/abi_layout_test" --gtest_color=no

echo "--- exported symbols of the ARM library"
tests/check_symbols.sh "$dir/libTarvik.so" src/tarvik.map "$TARVIK_NM"

# The suite runs in a PID namespace of its own. Under qemu-arm, Qt 5.15's
# QProcess cannot start a child (qemu-user 7.2 rejects clone with
# CLONE_PIDFD) and its kill() then signals pid -1: every process the user
# may signal. Confined, such a signal ends only the suite.
confine=()
for try in "unshare --pid --fork --mount-proc" "unshare --user --map-root-user --pid --fork --mount-proc"; do
    read -ra cmd <<< "$try"
    if "${cmd[@]}" true 2> /dev/null; then
        confine=("${cmd[@]}")
        break
    fi
done
ctest_args=(--test-dir "$dir" -j "$jobs" --output-on-failure --timeout 300)
if [ "${#confine[@]}" -eq 0 ]; then
    echo "armhf: no PID namespace available here; the tests that start programs (label e2e) are not run" >&2
    ctest_args+=(-LE e2e)
fi
echo "--- every test under $(basename "$TARVIK_EMULATOR")"
"${confine[@]}" ctest "${ctest_args[@]}"
tested=$SECONDS

echo "--- armhf packages"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-armhf.XXXXXX")
trap 'rm -rf "$work"' EXIT
tests/packaging/check_packages.sh "$dir" "$work/packages"

echo "armhf: build $((built - start)) s, tests $((tested - built)) s, packages $((SECONDS - tested)) s"
