#!/usr/bin/env bash
# Builds the Debian packages of a configured and built tree, checks their
# control fields and contents, unpacks them into a staging root and builds
# the host program of this directory against that root twice, with
# pkg-config and with find_package(Tarvik), then runs both builds (through
# the tree's emulator when it is a cross build).
# Usage: check_packages.sh BUILD_DIR WORK_DIR
set -euo pipefail
if [ "$#" -ne 2 ] || [[ "$1" == -* ]] || [[ "$2" == -* ]]; then
    echo "usage: $0 BUILD_DIR WORK_DIR" >&2
    exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$2

# What the build knows: architecture, directories, compiler, emulator.
# shellcheck source=/dev/null
. "$build/packaging-facts.sh"
arch=$TARVIK_DEB_ARCH
multiarch=$TARVIK_MULTIARCH
libdir=usr/$TARVIK_LIBDIR
cxx=$TARVIK_CXX
toolchain=$TARVIK_TOOLCHAIN
emulator=$TARVIK_EMULATOR
readelf=$TARVIK_READELF
case "$arch" in
    amd64) machine="X86-64" ;;
    armhf) machine="ARM" ;;
    *) machine="" ;;
esac

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_match() { # text pattern what
    grep -qE -- "$2" <<< "$1" || fail "$3: '$1' does not match '$2'"
}

rm -rf "$work"
mkdir -p "$work/debs" "$work/root"
echo "packages for $arch from $build"
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }

packages=(libtarvik1 libtarvik-dev)
# The tools package holds both programs; it is made when the build has tools.
[ -n "$TARVIK_TOOLS" ] && packages+=(tarvik-tools)
version=""
for pkg in "${packages[@]}"; do
    debs=("$work/debs/${pkg}_"*"_$arch.deb")
    if [ ! -f "${debs[0]}" ]; then
        fail "no package $pkg for $arch"
        continue
    fi
    deb=${debs[0]}
    field() { dpkg-deb -f "$deb" "$1"; }
    [ -n "$version" ] || version=$(field Version)
    echo "  $(basename "$deb"): Depends: $(field Depends)"
    expect_match "$(field Package)" "^$pkg\$" "$pkg Package"
    expect_match "$(field Architecture)" "^$arch\$" "$pkg Architecture"
    expect_match "$(field Version)" "^$version\$" "$pkg Version"
    depends=$(field Depends)
    case "$pkg" in
        libtarvik1)
            for dep in libqt5core5a libstdc\\+\\+6 libc6; do
                expect_match "$depends" "(^|, )$dep \(>= " "$pkg Depends"
            done
            expect_match "$(dpkg-deb --info "$deb" shlibs)" "^libTarvik 1 libtarvik1 \(>= $version\)$" "$pkg shlibs"
            ;;
        libtarvik-dev)
            expect_match "$depends" "(^|, )libtarvik1 \(= $version\)" "$pkg Depends"
            expect_match "$depends" "(^|, )qtbase5-dev( |,|$)" "$pkg Depends"
            ;;
        tarvik-tools)
            expect_match "$depends" "(^|, )libtarvik1 \(= $version\)" "$pkg Depends"
            expect_match "$depends" "(^|, )libqt5core5a \(>= " "$pkg Depends"
            ;;
    esac
    dpkg-deb -x "$deb" "$work/root"
done

# The files a panel maker relies on, where Debian keeps them.
root=$work/root
lib=$root/$libdir/libTarvik.so.1.0.0
[ -f "$lib" ] && [ ! -L "$lib" ] || fail "$libdir/libTarvik.so.1.0.0 missing"
[ "$(readlink "$root/$libdir/libTarvik.so.1")" = libTarvik.so.1.0.0 ] || fail "libTarvik.so.1 is no link to libTarvik.so.1.0.0"
[ "$(readlink "$root/$libdir/libTarvik.so")" = libTarvik.so.1 ] || fail "libTarvik.so is no link to libTarvik.so.1"
headers=()
for h in "$here"/../../include/*.h; do headers+=("usr/include/tarvik/$(basename "$h")"); done
for f in "${headers[@]}" "$libdir/pkgconfig/tarvik.pc" "$libdir/cmake/Tarvik/TarvikConfig.cmake" \
    "$libdir/cmake/Tarvik/TarvikConfigVersion.cmake" "$libdir/cmake/Tarvik/TarvikTargets.cmake"; do
    [ -f "$root/$f" ] || fail "$f missing"
done
elves=("$lib")
if [[ " ${packages[*]} " == *" tarvik-tools "* ]]; then
    for tool in tarvik-host tarvik-sim; do
        [ -x "$root/usr/bin/$tool" ] || fail "usr/bin/$tool missing"
        elves+=("$root/usr/bin/$tool")
    done
fi
for elf in "${elves[@]}"; do
    [ -f "$elf" ] || continue
    expect_match "$("$readelf" -h "$elf" | sed -n 's/^ *Machine: *//p')" "$machine" "$(basename "$elf") machine"
    # Installed files find their libraries in the system directories, never
    # through a path of the build machine.
    if "$readelf" -d "$elf" | grep -qE '\((RPATH|RUNPATH)\)'; then
        fail "$(basename "$elf") keeps a run path: $("$readelf" -d "$elf" | grep -E 'RPATH|RUNPATH' | tr -s ' ')"
    fi
done
[ -f "$lib" ] && expect_match "$("$readelf" -d "$lib")" "\(SONAME\).*\[libTarvik\.so\.1\]" "SONAME"
[ "$failures" -eq 0 ] || { echo "$failures package checks failed" >&2; exit 1; }

# Runs a program of the staged root with the staged libraries first, through
# the emulator for a cross build (the variables go to the ARM program, not to
# the emulator).
staged() { # VAR=VALUE... PROGRAM [ARG...]
    local vars=(LD_LIBRARY_PATH="$root/$libdir")
    while [[ "$1" == *=* ]]; do vars+=("$1"); shift; done
    if [ -n "$emulator" ]; then
        local v args=()
        for v in "${vars[@]}"; do args+=(-E "$v"); done
        "$emulator" "${args[@]}" "$@"
    else
        env "${vars[@]}" "$@"
    fi
}
# Every library a staged program needs must resolve; libTarvik from the stage.
check_loads() { # PROGRAM [needs-libTarvik]
    local loaded
    loaded=$(staged LD_TRACE_LOADED_OBJECTS=1 "$1")
    if grep -q 'not found' <<< "$loaded"; then
        fail "$(basename "$1"): $(grep 'not found' <<< "$loaded" | tr -s ' \t' ' ')"
    elif grep -q 'libTarvik' <<< "$loaded" || [ -n "${2:-}" ]; then
        expect_match "$loaded" "libTarvik\.so\.1 => $root/$libdir/libTarvik\.so\.1 " "$(basename "$1") loads the staged library"
    fi
}

# The tools start on the target as installed, and nothing installed names a
# path of the build machine's tree (a tool's default driver path, say).
for elf in "${elves[@]:1}"; do
    check_loads "$elf"
    staged "$elf" --help > "$work/help.txt" 2>&1 || fail "$(basename "$elf") --help: $(cat "$work/help.txt")"
done
for elf in "${elves[@]}"; do
    if [ -f "$elf" ] && grep -qaF "$build" "$elf"; then
        fail "$(basename "$elf") names the build tree: $(grep -aoF "$build" "$elf" | head -1)..."
    fi
done

# The host program through pkg-config: the staged tarvik.pc, Qt's of the
# target architecture.
pcdirs="$root/$libdir/pkgconfig:/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig"
PKG_CONFIG_LIBDIR=$pcdirs pkg-config --print-errors --exists tarvik
mkdir -p "$work/pkgconfig"
PKG_CONFIG_LIBDIR=$pcdirs make -s -C "$here" OUT="$work/pkgconfig" CXX="$cxx"

# The host program through find_package(Tarvik).
cmake_args=(-S "$here" -B "$work/cmake" -G Ninja -DCMAKE_BUILD_TYPE=Release)
if [ -n "$toolchain" ]; then
    cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_FIND_ROOT_PATH="$root")
else
    cmake_args+=(-DCMAKE_PREFIX_PATH="$root/usr")
fi
cmake "${cmake_args[@]}" > "$work/cmake.log" || { cat "$work/cmake.log" >&2; exit 1; }
expect_match "$(sed -n 's/^Tarvik_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")" "^$root/$libdir/cmake/Tarvik\$" "Tarvik_DIR"
cmake --build "$work/cmake" > "$work/cmake-build.log" || { cat "$work/cmake-build.log" >&2; exit 1; }

for prog in "$work/pkgconfig/host_check" "$work/cmake/host_check"; do
    check_loads "$prog" needs-libTarvik
    if out=$(staged "$prog"); then
        echo "  host program built with $(basename "$(dirname "$prog")"): $out"
    else
        fail "host program built with $(basename "$(dirname "$prog")"): $out"
    fi
done
[ "$failures" -eq 0 ] || { echo "$failures package checks failed" >&2; exit 1; }
echo "packages for $arch: all checks passed"
