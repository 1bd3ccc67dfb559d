#!/usr/bin/env bash
# Set-up, build, run and test Velloran on Debian 12.
#
#   ./velloran.sh run     install what is missing, build Release, start the standalone app
#   ./velloran.sh test    install what is missing, build everything, run every test suite
#   ./velloran.sh build   install what is missing, build Release (plug-ins, tools, tests)
#
# Both commands are idempotent and incremental: a second run installs nothing and rebuilds only
# what changed (ccache keeps compiled files across clean clones).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${VELLORAN_BUILD_DIR:-$here/build}"
jobs="${VELLORAN_JOBS:-2}"

# Paths inside the checkout are hashed relative to it, so a second clone (CI's) reuses the
# compiled files of the first.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

packages=(
    # toolchain and build
    g++ cmake ninja-build pkg-config ccache git
    # the framework (CMake config, modules, VST3 SDK, LV2 libraries)
    juce-modules-source
    # what the framework's modules read on Linux
    libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
    libflac-dev libvorbis-dev libogg-dev
    # saved states are read with expat
    libexpat1-dev
    # tests and benchmarks
    libgtest-dev libbenchmark-dev
    # beat tracking, tempo and downbeat spectra for velloran-analyze's charts
    libqm-dsp-dev
    # text needs at least one font the framework can find; Manrope is embedded in the binary
    fonts-dejavu-core fonts-manrope fontconfig-config
    # windows under test, LV2 inspection
    xvfb xauth x11-utils lilv-utils
    # the LV2 bundle in real hosts: an RDF parser, jalv under a JACK server with the dummy driver,
    # and the test's own JACK client; libjack-jackd2-dev also gives the standalone app its JACK
    # device type (libjack itself is loaded at run time), jackd2 its JACK test
    serdi jalv jackd2 libjack-jackd2-dev
    # reads back the MIDI files velloran-analyze writes
    python3-mido
    # read the charts velloran-analyze writes: a ChordPro printer, a notation program (headless)
    # with a PDF-to-text reader, and node for a web chord-sheet parser (tests/tools/chordsheet)
    chordii musescore3 poppler-utils nodejs
)
# Debian's npm, unless node came with its own.
command -v npm > /dev/null || packages+=(npm)

install_missing() {
    local missing=()
    for p in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

configure() {
    local dir="$1"; shift
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" > /dev/null
}

build_all() {
    configure "$build"
    cmake --build "$build" -j"$jobs"
}

# The web chord-sheet parser the chart tests use, exactly as locked, once per lock file.
install_test_tools() {
    local tools="$here/tests/tools/chordsheet"
    if [ ! -f "$tools/node_modules/.package-lock.json" ] || [ "$tools/package-lock.json" -nt "$tools/node_modules/.package-lock.json" ]; then
        (cd "$tools" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
    fi
}

case "${1:-}" in
    run)
        install_missing
        configure "$build"
        cmake --build "$build" --target Velloran_Standalone -j"$jobs"
        exec "$build/Velloran_artefacts/Release/Standalone/Velloran"
        ;;
    build)
        install_missing
        build_all
        ;;
    test)
        install_missing
        install_test_tools
        build_all
        status=0
        # Sanitizer builds of the headless code and the threading stress test (tools/ci/*.sh).
        for extra in "$here"/tools/ci/*.sh; do
            [ -e "$extra" ] || continue
            echo "== $(basename "$extra")"
            bash "$extra" || status=1
        done
        # Text rendering and the offscreen editor need no display, but the standalone smoke test
        # does: run the whole suite inside a virtual X server.
        echo "== main test suite"
        (cd "$build" && xvfb-run -a -s "-screen 0 1400x1000x24" \
            ctest --output-on-failure -j"$jobs" --timeout 900) || status=1
        exit $status
        ;;
    *)
        sed -n '2,10p' "$0"
        exit 2
        ;;
esac
