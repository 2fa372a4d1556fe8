#!/usr/bin/env bash
# Lists the tests of every test program twice and refuses names that do not
# hold still: CTest names a parameterised test by the printed value of its
# parameter, so a value printed as its raw bytes (padding included) or as an
# address gives a name that changes from one run to the next, and
# "ctest --rerun-failed" or a history of results loses the test.
# Usage: check_test_names.sh EMULATOR PROGRAM...
# EMULATOR is the cross build's emulator with its words joined by "|", or "".
set -uo pipefail
IFS='|' read -r -a emulator <<< "$1"
shift

failed=0 rawNames=0
for program in "$@"; do
    first=$("${emulator[@]}" "$program" --gtest_list_tests 2>&1)
    status=$?
    second=$("${emulator[@]}" "$program" --gtest_list_tests 2>&1)
    if [ "$status" -ne 0 ]; then
        echo "$program: --gtest_list_tests failed with status $status" >&2
        failed=1
        continue
    fi
    if [ "$first" != "$second" ]; then
        echo "$program: two listings differ:" >&2
        diff <(echo "$first") <(echo "$second") | grep '^[<>]' | head -4 | cut -c1-160 >&2
        failed=1
    fi
    # A struct without a printer of its own is printed as "N-byte object
    # <bytes>"; a pointer as its address.
    raw=$(grep -E -- '-byte object <|GetParam\(\) = 0x[0-9a-f]{8,}' <<< "$first")
    if [ -n "$raw" ]; then
        rawNames=$((rawNames + $(wc -l <<< "$raw")))
        echo "$program: $(wc -l <<< "$raw") names carry raw bytes or addresses, e.g.:" >&2
        head -5 <<< "$raw" | cut -c1-160 >&2
        failed=1
    fi
done
if [ "$failed" -ne 0 ]; then
    echo "$rawNames names of $# test programs carry raw bytes or addresses" >&2
    echo "give each parameter type a PrintTo (and each suite a name generator) that prints" \
        "what the case is about" >&2
    exit 1
fi
echo "$# test programs list the same names twice, none of raw bytes"
