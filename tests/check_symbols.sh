#!/usr/bin/env bash
# Compares the names of the version script with the dynamic symbol table of
# the built library: every name of every version node must be defined there,
# under that node's version. Usage: check_symbols.sh LIBRARY MAP [NM [CXXFILT]]
set -euo pipefail
lib=$1 map=$2 nm=${3:-nm} cxxfilt=${4:-c++filt}

# Drop comments, then list "version name" for every name each node exports:
# a node opens with "NAME {" and closes with "}" (or "} PARENT;").
text=$(sed -e ':a' -e 's|/\*[^*]*\*/||g' -e '/\/\*/{N;ba}' "$map")
pairs=$(awk '
    /^[A-Za-z0-9_.]+[ \t]*\{/ { version = $1; next }
    /^\}/ { version = ""; next }
    version == "" { next }
    match($0, /^[ \t]*"[^"]*";/) { s = substr($0, RSTART, RLENGTH); sub(/^[ \t]*"/, "", s);
                                   sub(/";$/, "", s); print version " " s; next }
    /extern|global:|local:|[{}*]/ { next }
    match($0, /^[ \t]*[A-Za-z_][A-Za-z0-9_]*;/) { s = substr($0, RSTART, RLENGTH);
                                   gsub(/[ \t;]/, "", s); print version " " s }
' <<< "$text")

# The C++ names are demangled by c++filt, not by nm -C: llvm-nm (the nm of a
# clang build) leaves a mangled name with a version suffix as it is, and
# c++filt spells a name as the version script's extern "C++" block does.
table=$("$nm" -D --defined-only "$lib" | "$cxxfilt")
missing=0 total=0
declare -A perVersion=()
while read -r version name; do
    [ -n "$name" ] || continue
    total=$((total + 1))
    perVersion[$version]=$((${perVersion[$version]:-0} + 1))
    # Here-strings, not pipes: a grep that stops at its first match would
    # kill the writer of a pipe with SIGPIPE, which pipefail reports as a
    # failure.
    if ! grep -qF " $name@@$version" <<< "$table"; then
        echo "not exported: $name (version $version)" >&2
        missing=$((missing + 1))
    fi
done <<< "$pairs"
if [ "$total" -eq 0 ]; then
    echo "no names read from $map" >&2
    exit 1
fi
if [ "$missing" -gt 0 ]; then
    echo "$missing of $total names missing from $lib" >&2
    exit 1
fi
for version in $(printf '%s\n' "${!perVersion[@]}" | sort); do
    echo "${perVersion[$version]} names exported under $version"
done
