#!/usr/bin/env bash
# Builds the Debian packages of a configured and built tree, checks their
# control fields (each package's own synopsis and description, Multi-Arch of
# the library) and contents (copyright files, manual pages, API reference,
# examples), installs them with dpkg into an empty root, reads the installed
# manual pages with man -l, runs the installed tarvik-host against the
# installed tarvik-sim with the installed sample files, and builds the host
# program of this directory against that root twice, with pkg-config and
# with find_package(Tarvik), then runs both builds (through the tree's
# emulator when it is a cross build).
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
mkdir -p "$work/debs" "$work/root/var/lib/dpkg/info" "$work/root/var/lib/dpkg/updates"
touch "$work/root/var/lib/dpkg/status" "$work/root/var/lib/dpkg/available"
echo "packages for $arch from $build"
cpack --config "$build/CPackConfig.cmake" -B "$work/debs" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; exit 1; }

packages=(libtarvik1 libtarvik-dev)
declare -A synopses=() descriptions=()
# The tools package holds both programs; it is made when the build has tools.
[ -n "$TARVIK_TOOLS" ] && packages+=(tarvik-tools)
version=""
debs_found=()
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
    # Its own synopsis (first line of Description) and text, shared with no
    # other package.
    description=$(field Description)
    synopsis=$(head -1 <<< "$description")
    long=$(tail -n +2 <<< "$description")
    [ -n "$synopsis" ] && [ "${#synopsis}" -le 80 ] || fail "$pkg synopsis empty or over 80 characters: '$synopsis'"
    [[ "$synopsis" != "$pkg"* ]] || fail "$pkg synopsis starts with the package's name"
    [ "$(wc -l <<< "$long")" -ge 2 ] || fail "$pkg has no long description"
    for other in "${!synopses[@]}"; do
        [ "${synopses[$other]}" != "$synopsis" ] || fail "$pkg has the synopsis of $other: '$synopsis'"
        [ "${descriptions[$other]}" != "$long" ] || fail "$pkg has the description of $other"
    done
    synopses[$pkg]=$synopsis
    descriptions[$pkg]=$long
    echo "  $pkg: $synopsis"
    multiarch_field=$(field Multi-Arch)
    case "$pkg" in
        libtarvik1)
            # Installable beside the same library of other architectures.
            expect_match "$multiarch_field" "^same\$" "$pkg Multi-Arch"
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
    debs_found+=("$deb")
done

# Installed as dpkg installs them, into an empty root of its own: the files
# are unpacked and recorded there, maintainer scripts are not run (they
# would run ldconfig of this machine), and dependencies outside the
# packages (Qt, the C library) come from this machine.
root=$work/root
[ "$arch" = "$(dpkg --print-architecture)" ] || dpkg --root="$root" --add-architecture "$arch"
if [ "${#debs_found[@]}" -gt 0 ] &&
    ! dpkg --root="$root" --force-not-root --force-depends --unpack "${debs_found[@]}" > "$work/dpkg.log" 2>&1; then
    cat "$work/dpkg.log" >&2
    fail "dpkg --unpack into an empty root"
fi
for pkg in "${packages[@]}"; do
    dpkg --root="$root" -s "$pkg" 2> /dev/null | grep -q '^Status: .* unpacked$' ||
        fail "$pkg not installed by dpkg in $root"
done

# The files a panel maker relies on, where Debian keeps them.
lib=$root/$libdir/libTarvik.so.1.2.0
[ -f "$lib" ] && [ ! -L "$lib" ] || fail "$libdir/libTarvik.so.1.2.0 missing"
[ "$(readlink "$root/$libdir/libTarvik.so.1")" = libTarvik.so.1.2.0 ] || fail "libTarvik.so.1 is no link to libTarvik.so.1.2.0"
[ "$(readlink "$root/$libdir/libTarvik.so")" = libTarvik.so.1 ] || fail "libTarvik.so is no link to libTarvik.so.1"
headers=()
for h in "$here"/../../include/*.h; do headers+=("usr/include/tarvik/$(basename "$h")"); done
for f in "${headers[@]}" "$libdir/pkgconfig/tarvik.pc" "$libdir/cmake/Tarvik/TarvikConfig.cmake" \
    "$libdir/cmake/Tarvik/TarvikConfigVersion.cmake" "$libdir/cmake/Tarvik/TarvikTargets.cmake"; do
    [ -f "$root/$f" ] || fail "$f missing"
done
# Every package: a copyright file in the machine-readable format, each of
# its paragraphs with Copyright and License, each license with its text.
for pkg in "${packages[@]}"; do
    copyright=$root/usr/share/doc/$pkg/copyright
    if [ ! -f "$copyright" ]; then
        fail "usr/share/doc/$pkg/copyright missing"
        continue
    fi
    expect_match "$(head -1 "$copyright")" "^Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/\$" "$pkg copyright Format"
    awk -v pkg="$pkg" '
        function check() {
            if (files && (!copyright || !license)) { print pkg " copyright: Files: " files " lacks Copyright or License"; bad = 1 }
            if (files && license) used[license] = 1
            if (!files && license && text) given[license] = 1
            files = ""; copyright = 0; license = ""; text = 0
        }
        /^$/ { check(); next }
        /^Files:/ { files = substr($0, 8) }
        /^Copyright:/ { copyright = 1 }
        /^License:/ { license = substr($0, 10); inlicense = 1; next }
        /^[^ ]/ { inlicense = 0 }
        /^ / && inlicense { text = 1 }
        END {
            check()
            for (l in used) if (!(l in given)) { print pkg " copyright: no text of License " l; bad = 1 }
            if (!length(used)) { print pkg " copyright: no Files paragraph"; bad = 1 }
            exit bad
        }' "$copyright" >&2 || fail "$pkg copyright file"
done
# The API reference of the headers, with libtarvik-dev.
html=usr/share/doc/libtarvik-dev/html
for f in index.html tarvik_8h.html tarvik__internal_8h.html tarvik__diagnostics_8h.html \
    tarvik__quality_8h.html tarvik__records_8h.html tarvik__version_8h.html \
    tarvik__codes_8h.html tarvik__merge_8h.html tarvik__context_8h.html; do
    [ -f "$root/$html/$f" ] || fail "$html/$f missing (API reference)"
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
staged_command() { # VAR=VALUE... PROGRAM [ARG...]: the command, in staged_argv
    local vars=(LD_LIBRARY_PATH="$root/$libdir")
    while [[ "$1" == *=* ]]; do vars+=("$1"); shift; done
    if [ -n "$emulator" ]; then
        local v
        staged_argv=("$emulator")
        for v in "${vars[@]}"; do staged_argv+=(-E "$v"); done
        staged_argv+=("$@")
    else
        staged_argv=(env "${vars[@]}" "$@")
    fi
}
staged() { # VAR=VALUE... PROGRAM [ARG...]
    staged_command "$@"
    "${staged_argv[@]}"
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
# Each tool's manual page is installed and reads with man -l without a
# warning, names the tool, and holds every long option its --help lists (the
# page is made from that text); an exit status table in --help is the page's
# EXIT STATUS section.
for elf in "${elves[@]:1}"; do
    tool=$(basename "$elf")
    check_loads "$elf"
    staged "$elf" --help > "$work/help.txt" 2>&1 || fail "$tool --help: $(cat "$work/help.txt")"
    page=$root/usr/share/man/man1/$tool.1.gz
    if [ ! -f "$page" ]; then
        fail "usr/share/man/man1/$tool.1.gz missing"
        continue
    fi
    # Plain ASCII at 80 columns, without hyphenation, as a terminal shows it.
    if ! LC_ALL=C MANWIDTH=80 MANROFFOPT=-rHY=0 man --warnings -P cat -l "$page" \
        > "$work/man.txt" 2> "$work/man.err"; then
        fail "man -l $tool.1.gz: $(cat "$work/man.err")"
        continue
    fi
    [ ! -s "$work/man.err" ] || fail "man -l $tool.1.gz warns: $(head -3 "$work/man.err")"
    wide=$(awk 'length > 80' "$work/man.txt")
    [ -z "$wide" ] || fail "$tool(1) has lines over 80 columns: $(head -1 <<< "$wide")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS EXAMPLES "SEE ALSO"; do
        grep -q "^$section\$" "$work/man.txt" || fail "$tool(1) has no $section section"
    done
    expect_match "$(sed -n '/^NAME$/{n;p}' "$work/man.txt")" "^ +$tool +- +[a-z]" "$tool(1) NAME"
    if grep -qiE '^exit (status|statuses|codes?):' "$work/help.txt"; then
        grep -q '^EXIT STATUS$' "$work/man.txt" || fail "$tool(1) has no EXIT STATUS section, --help has a table"
    fi
    flat=$(tr -s ' \n' '  ' < "$work/man.txt")
    missing_options=""
    for option in $(grep -oE '(^|[ ,])--[a-z][a-z0-9-]*' "$work/help.txt" | tr -d ' ,' | sort -u); do
        grep -qF -- "$option" <<< "$flat" || missing_options+=" $option"
    done
    [ -z "$missing_options" ] || fail "$tool(1) lacks options of $tool --help:$missing_options"
    echo "  $tool(1): $(grep -c '' "$work/man.txt") lines, every option of --help"
done
# The installed host against the installed simulator, with the installed
# sample files: one cycle of polling must answer every configured variable,
# and a write must land in the simulator's memory.
if [[ " ${packages[*]} " == *" tarvik-tools "* ]]; then
    examples=$root/usr/share/doc/tarvik-tools/examples
    for f in "$examples/demo-host.json" "$examples/demo-values.json" "$root/usr/share/doc/tarvik-tools/README"; do
        [ -f "$f" ] || fail "${f#"$root"/} missing"
    done
    sim_pid=""
    stop_sim() { [ -z "$sim_pid" ] || { kill -TERM "$sim_pid" 2> /dev/null || true; wait "$sim_pid" 2> /dev/null || true; sim_pid=""; }; }
    trap stop_sim EXIT
    staged_command "$root/usr/bin/tarvik-sim" --baud 115200 --values "$examples/demo-values.json"
    "${staged_argv[@]}" > "$work/sim.out" 2> "$work/sim.err" &
    sim_pid=$!
    port=""
    for _ in $(seq 100); do
        port=$(sed -n 's/^tarvik-sim: serving on //p' "$work/sim.out")
        [ -n "$port" ] || ! kill -0 "$sim_pid" 2> /dev/null && break
        sleep 0.1
    done
    if [ -z "$port" ]; then
        fail "installed tarvik-sim did not start: $(cat "$work/sim.err")"
    else
        host=("$root/usr/bin/tarvik-host" --config "$examples/demo-host.json" --port "$port" --wait 20)
        if staged "${host[@]}" poll --once --json > "$work/poll.json" 2> "$work/poll.err"; then
            names=$(grep -oE '"name": *"[^"]+"' "$examples/demo-host.json" | sed -E 's/.*"([^"]+)"$/\1/')
            for name in $names; do
                grep -q "\"$name\"" "$work/poll.json" || fail "installed tarvik-host poll: no value of $name"
            done
            echo "  installed tarvik-host polled the installed tarvik-sim: $(wc -w <<< "$names") variables"
        else
            fail "installed tarvik-host poll --once against the installed tarvik-sim: $(cat "$work/poll.err")"
        fi
        # setpoint is two words at word 10 of area 7, controller bytes 0x94
        # to 0x97, low byte first: hex digits 296 to 303 of the memory dump.
        staged "${host[@]}" write setpoint=4660,22136 > "$work/write.out" 2>&1 ||
            fail "installed tarvik-host write: $(cat "$work/write.out")"
        stop_sim
        memory=$(grep -oE '"memory": *"[0-9A-Fa-f]+"' "$work/sim.out" | sed -E 's/.*"([0-9A-Fa-f]+)"$/\1/')
        expect_match "$(tr A-F a-f <<< "${memory:296:8}")" "^34127856$" "setpoint in the simulator's memory after the write"
    fi
    stop_sim
    trap - EXIT
fi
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
        # The installed headers' version macros are the package's version.
        expect_match "$out" "headers ${version%-*}( |\$)" "TARVIK_VERSION macros of the installed headers"
    else
        fail "host program built with $(basename "$(dirname "$prog")"): $out"
    fi
done
[ "$failures" -eq 0 ] || { echo "$failures package checks failed" >&2; exit 1; }
echo "packages for $arch: all checks passed"
