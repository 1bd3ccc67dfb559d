#!/usr/bin/env bash
# Soak run of the built VST3 with its editor open (see DISABLED_SoakWithEditorOpen in
# tests/host/HostTests.cpp): 30 minutes of audio by default, VELLORAN_SOAK_MINUTES to change it.
# Prints the resident memory after the first minute, at the end and at its peak.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VELLORAN_BUILD_DIR:-$here/build}"
cmake --build "$build" --target host_tests -j"${VELLORAN_JOBS:-2}"
exe="$build/tests/host/host_tests_artefacts/Release/host_tests"
exec xvfb-run -a -s "-screen 0 1400x1000x24" "$exe" \
    --gtest_also_run_disabled_tests --gtest_filter='*Soak*'
