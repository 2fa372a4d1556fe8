#!/usr/bin/env bash
# Format job: every C++ source and header git tracks must already be as
# .clang-format lays it out (clang-format 14, Debian 12's). A file that is
# not fails the job with the lines it would change; `clang-format -i FILE`
# mends it.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
    scripts/deps format
    tool=$(command -v clang-format-14 || command -v clang-format)
fi
echo "format: $("$tool" --version)"
mapfile -t files < <(git ls-files '*.cpp' '*.h')
"$tool" --dry-run -Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format lays them out"
