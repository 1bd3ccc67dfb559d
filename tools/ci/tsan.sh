#!/usr/bin/env bash
# Builds the audio-thread/reader stress test with ThreadSanitizer in a build tree of its own and
# runs it. Only that one test is built: the sanitized tree compiles the framework a second time,
# and the stress test is what exercises the data shared between the audio and message threads.
#
#   tools/ci/tsan.sh            (VELLORAN_TSAN_BUILD_DIR and VELLORAN_JOBS override the defaults)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELLORAN_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${VELLORAN_JOBS:-2}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVELLORAN_SANITIZE=thread \
    -DVELLORAN_BUILD_PLUGIN=OFF -DVELLORAN_BUILD_BENCH=OFF -DVELLORAN_BUILD_TOOLS=OFF > /dev/null
cmake --build "$build" --target outputs_stress_tests -j"$jobs"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"

# Kernels with high mmap randomisation place memory where this compiler's ThreadSanitizer does
# not expect it; running without address-space randomisation avoids that.
exec setarch "$(uname -m)" -R "$build/tests/outputs/outputs_stress_tests" --gtest_brief=1
