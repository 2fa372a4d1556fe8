#!/usr/bin/env bash
# Install and packages of the plain amd64 build: cmake --install into a
# scratch prefix, then the Debian packages, unpacked into a staging root,
# with a host program built against them through pkg-config and through
# find_package(Tarvik) and run.
# Usage: scripts/test.d/packaging.sh [--build-dir DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=build
while [ "$#" -gt 0 ]; do
    case "$1" in
        --build-dir) [ "$#" -ge 2 ] || { echo "$0: --build-dir needs a directory" >&2; exit 2; }
                     dir=$2; shift 2 ;;
        -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
        *) echo "$0: unknown option '$1'" >&2; exit 2 ;;
    esac
done

scripts/deps base packaging
start=$SECONDS

# The same configuration as the plain build of scripts/test, so that an
# earlier build there is reused as it stands.
cmake -S "$root" -B "$dir" -G Ninja > /dev/null
cmake --build "$dir" -j "$(nproc)"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvik-packaging.XXXXXX")
trap 'rm -rf "$work"' EXIT

# cmake --install: the library with both links, the headers, tarvik.pc and
# the CMake package under the multiarch library directory.
# shellcheck source=/dev/null
. "$dir/packaging-facts.sh" # TARVIK_LIBDIR: lib/<multiarch>
lib=$TARVIK_LIBDIR
cmake --install "$dir" --prefix "$work/install" > /dev/null
for f in "$lib/libTarvik.so.1.2.0" "$lib/libTarvik.so.1" "$lib/libTarvik.so" \
    "$lib/pkgconfig/tarvik.pc" "$lib/cmake/Tarvik/TarvikConfig.cmake" include/*.h; do
    f=${f/#include\//include/tarvik/}
    [ -e "$work/install/$f" ] || { echo "cmake --install: $f missing" >&2; exit 1; }
done
echo "cmake --install: library, headers, tarvik.pc and CMake package in place"

tests/packaging/check_packages.sh "$dir" "$work/packages"
echo "packaging: $((SECONDS - start)) s"
