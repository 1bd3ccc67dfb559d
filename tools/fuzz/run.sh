#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) in
# build-fuzz and runs each for a set time on a seed corpus that this script makes itself.
#
#   tools/fuzz/run.sh [--seconds N] [state|process|audiofile ...]
#
# Findings (crash-*, leak-*, timeout-* files) land in build-fuzz/findings/<target>/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELLORAN_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds=60
targets=()
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="$2"; shift 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
[ ${#targets[@]} -gt 0 ] || targets=(state process audiofile)

for p in clang libclang-rt-14-dev sox; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || {
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$p"; }
done

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORAN_FUZZ=ON -DVELLORAN_BUILD_PLUGIN=OFF -DVELLORAN_BUILD_BENCH=OFF -DVELLORAN_BUILD_TESTS=ON \
    -DVELLORAN_BUILD_TOOLS=ON > /dev/null
cmake --build "$build" --target $(printf 'fuzz_%s ' "${targets[@]}") -j"${VELLORAN_JOBS:-2}"

seeds="$build/seeds"
mkdir -p "$seeds"
python3 "$here/tools/fuzz/make_seeds.py" "$seeds"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tools/fuzz/ubsan.supp"
status=0
for t in "${targets[@]}"; do
    corpus="$build/corpus/$t"
    findings="$build/findings/$t"
    mkdir -p "$corpus" "$findings"
    cp -n "$seeds/$t"/* "$corpus"/ 2>/dev/null || true
    echo "== fuzz_$t for ${seconds}s"
    (cd "$findings" && "$build/tests/fuzz/fuzz_$t" "$corpus" -max_total_time="$seconds" \
        -max_len=262144 -timeout=30 -rss_limit_mb=4096 -print_final_stats=1) || status=1
done
exit $status
