#!/usr/bin/env bash
# Compares the names of the version script with the dynamic symbol table of
# the built library: every name must be defined there, under the script's
# version. Usage: check_symbols.sh LIBRARY MAP [NM]
set -euo pipefail
lib=$1 map=$2 nm=${3:-nm}

# Drop comments, then read the version name and the names it exports.
text=$(sed -e ':a' -e 's|/\*[^*]*\*/||g' -e '/\/\*/{N;ba}' "$map")
# Here-strings, not pipes: a grep that stops at its first match would kill
# the writer of a pipe with SIGPIPE, which pipefail reports as a failure.
version=$(grep -m1 -oE '^[A-Za-z0-9_.]+' <<< "$text")
names=$(printf '%s\n' "$text" | sed -n -e 's/^ *"\(.*\)";.*/\1/p' \
        -e '/extern\|global:\|local:\|[{}*]/d' -e 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);.*/\1/p')

table=$("$nm" -D --defined-only -C "$lib")
missing=0 total=0
while IFS= read -r name; do
    [ -n "$name" ] || continue
    total=$((total + 1))
    if ! grep -qF " $name@@$version" <<< "$table"; then
        echo "not exported: $name" >&2
        missing=$((missing + 1))
    fi
done <<< "$names"
if [ "$missing" -gt 0 ]; then
    echo "$missing of $total names missing from $lib" >&2
    exit 1
fi
echo "all $total names exported under $version"
