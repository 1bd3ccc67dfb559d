#!/usr/bin/env bash
# CPU time of velloran-analyze on one file, for one or more builds side by side.
#
#   tools/perf/analyze-cpu.sh [--runs N] FILE BINARY [BINARY ...]
#
# The runs alternate between the binaries (A B A B ...) so that a change in the machine's load
# hits all of them alike; each line gives the median user+system CPU seconds of its binary and its
# ratio to the first binary. Run it under `buildlock` on a shared machine and note `uptime`.
set -euo pipefail

runs=5

if [[ "${1:-}" == "--runs" ]]; then
    runs="$2"
    shift 2
fi

if [[ $# -lt 2 ]]; then
    sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi

file="$1"
shift
binaries=("$@")
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

for ((run = 0; run < runs; ++run)); do
    for index in "${!binaries[@]}"; do
        /usr/bin/time -f '%U %S' -o "$scratch/time" "${binaries[$index]}" "$file" > /dev/null
        awk '{ printf "%.3f\n", $1 + $2 }' "$scratch/time" >> "$scratch/cpu.$index"
    done
done

echo "load: $(uptime | sed 's/.*load average/load average/')"
echo "file: $file, $runs runs each, median CPU seconds (user + system)"
base=""

for index in "${!binaries[@]}"; do
    median="$(sort -n "$scratch/cpu.$index" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')"
    base="${base:-$median}"
    all="$(paste -sd ' ' "$scratch/cpu.$index")"
    printf '%8.3f s  %5.2fx  %s  (%s)\n' "$median" "$(awk -v m="$median" -v b="$base" 'BEGIN { print m / b }')" "${binaries[$index]}" "$all"
done
