#!/usr/bin/env bash
# Formats every C++ source file of the repository in place with the style in .clang-format.
#   tools/format.sh            format the tree
#   tools/format.sh --check    change nothing; list the files that would change and count the
#                              changed lines (exit status 1 when any would change)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

format=""
for candidate in "${CLANG_FORMAT:-}" clang-format clang-format-14 clang-format-15 clang-format-16; do
    if [[ -n "$candidate" ]] && command -v "$candidate" > /dev/null; then
        format="$candidate"
        break
    fi
done
if [[ -z "$format" ]]; then
    echo "format.sh: clang-format not found (apt-get install clang-format, or set CLANG_FORMAT)" >&2
    exit 2
fi

# Every tracked C++ file; build trees and generated files are not tracked.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')

if [[ "${1:-}" == "--check" ]]; then
    changed=0
    lines=0
    for f in "${files[@]}"; do
        n=$("$format" --style=file "$f" | diff "$f" - | grep -c '^[<>]' || true)
        if (( n > 0 )); then
            echo "$f: $n"
            changed=$((changed + 1))
            lines=$((lines + n))
        fi
    done
    echo "${#files[@]} files, $changed would change, $lines changed lines (removed + added)"
    (( changed == 0 ))
else
    "$format" --style=file -i "${files[@]}"
fi
