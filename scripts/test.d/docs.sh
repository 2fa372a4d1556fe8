#!/usr/bin/env bash
# The API reference: Doxygen over include/*.h with warnings as errors (an
# entry point, record field, parameter or return value without its comment
# fails the job), in build-docs; then every entry point and record of the
# headers must have its page or its entry.
# Usage: scripts/test.d/docs.sh [--build-dir DIR]   (default: build-docs)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
dir=build-docs
while [ "$#" -gt 0 ]; do
    case "$1" in
        --build-dir) [ "$#" -ge 2 ] || { echo "$0: --build-dir needs a directory" >&2; exit 2; }
                     dir=$2; shift 2 ;;
        -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
        *) echo "$0: unknown option '$1'" >&2; exit 2 ;;
    esac
done

scripts/deps base docs
start=$SECONDS

# The reference needs no compiled code: only the library's configuration.
cmake -S "$root" -B "$dir" -G Ninja -DTARVIK_BUILD_DOCS=ON -DTARVIK_BUILD_TESTS=OFF \
    -DTARVIK_BUILD_TOOLS=OFF > /dev/null
cmake --build "$dir" --target api-reference

html=$dir/api-reference/html
failures=0
# Every function, record and macro a header declares is in the reference.
for header in include/*.h; do
    page=$html/$(basename "$header" .h | sed 's/_/__/g')_8h.html
    if [ ! -f "$page" ]; then
        echo "docs: no page for $header" >&2
        failures=$((failures + 1))
        continue
    fi
    names=$(sed -n -E \
        -e 's/^(extern +)?[A-Za-z_][A-Za-z0-9_ ]*[ *&]+([A-Za-z_][A-Za-z0-9_]*)\(.*$/\2/p' \
        -e 's/^(typedef )?struct ([A-Za-z_][A-Za-z0-9_]*).*$/\2/p' \
        -e 's/^typedef [^(]*\(\*([A-Za-z_][A-Za-z0-9_]*)\).*$/\1/p' \
        -e 's/^extern [A-Za-z_][A-Za-z0-9_ ]* ([A-Za-z_][A-Za-z0-9_]*);.*$/\1/p' \
        -e 's/^#define (TARVIK_[A-Z_]+[A-Z]).*$/\1/p' "$header" | grep -vE '_H$' | sort -u)
    for name in $names; do
        if ! grep -q "\b$name\b" "$page"; then
            echo "docs: $name of $header is not in $(basename "$page")" >&2
            failures=$((failures + 1))
        fi
    done
    echo "docs: $(basename "$header"): $(wc -w <<< "$names") names documented"
done
[ "$failures" -eq 0 ] || { echo "docs: $failures names missing" >&2; exit 1; }
echo "docs: API reference in $html ($((SECONDS - start)) s)"
