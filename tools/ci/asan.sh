#!/usr/bin/env bash
# AddressSanitizer + UndefinedBehaviorSanitizer run of the headless code and its tests: theory,
# copied text, processor shell, engine and outputs. A build tree of its own (build-asan); ccache
# is shared with the normal build.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELLORAN_ASAN_BUILD_DIR:-$here/build-asan}"
jobs="${VELLORAN_JOBS:-2}"
targets=(theory_tests text_tests plugin_tests engine_tests outputs_tests hardening_tests)

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELLORAN_SANITIZE=address -DVELLORAN_BUILD_PLUGIN=OFF -DVELLORAN_BUILD_BENCH=OFF \
    -DVELLORAN_BUILD_TOOLS=OFF > /dev/null

cmake --build "$build" --target "${targets[@]}" -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
# Test executables of the window and the tools are not built in this tree; CTest lists them as
# placeholders, which are left out here.
ctest --output-on-failure -j"$jobs" --timeout 1800 -E '_NOT_BUILT$'
