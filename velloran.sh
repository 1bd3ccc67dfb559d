#!/usr/bin/env bash
# Set-up, build, run and test Velloran on Debian 12.
#
#   ./velloran.sh run        install what is missing, build Release, start the standalone app
#   ./velloran.sh test       install what is missing, build everything, run every test suite
#   ./velloran.sh build      install what is missing, build Release (plug-ins, tools, tests)
#   ./velloran.sh package    build Release and the Debian package; prints the .deb's path last
#   ./velloran.sh install    build Release and install for this user only (~/.vst3, ~/.lv2,
#                            ~/.local/bin, ~/.local/share); no root needed once set up
#   ./velloran.sh uninstall  remove exactly what "install" put there
#
# The commands are idempotent and incremental: a second run installs nothing and rebuilds only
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
    # the package: dpkg-shlibdeps for its dependencies, the manual page from --help, the icons
    # from the badge; its checks (lintian, menu entry, AppStream, manual page, completion)
    dpkg-dev help2man librsvg2-bin lintian desktop-file-utils appstream man-db bash-completion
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

# Every file the package and the user install hold (plug-ins, programs, manual page, icons).
build_dist() {
    configure "$build"
    cmake --build "$build" --target velloran_dist -j"$jobs"
}

# Builds the .deb from the Release build in place (CPack runs the install rules of
# packaging/CMakeLists.txt) and prints its path.
make_package() {
    build_dist >&2
    rm -f "$build"/package/velloran_*.deb
    (cd "$build" && cpack -G DEB --config CPackConfig.cmake > package.log 2>&1) \
        || { cat "$build/package.log" >&2; return 1; }
    local debs=("$build"/package/velloran_*_amd64.deb)
    [ -f "${debs[0]}" ] || { echo "no package was written (see $build/package.log)" >&2; return 1; }
    echo "${debs[0]}"
}

# The user install: the package's files, staged with the same install rules, moved into the
# user's folders; every file and every folder it creates is listed in a manifest, which
# "uninstall" reads.
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
manifest="$data_home/velloran/installed-files"

# Creates folder $1 and its missing parents, recording each one it creates in $log.
ensure_dir() {
    local dir="$1" missing=()
    while [ ! -d "$dir" ]; do
        missing=("$dir" ${missing[@]+"${missing[@]}"})
        dir="$(dirname "$dir")"
    done
    for dir in ${missing[@]+"${missing[@]}"}; do
        mkdir "$dir"
        echo "d $dir" >> "$log"
    done
}

# Copies the tree below $1 into $2, recording what it creates in $log.
place_tree() {
    local from="$1" to="$2" rel
    [ -d "$from" ] || return 0
    ensure_dir "$to"
    while IFS= read -r -d '' rel; do
        rel="${rel#./}"
        if [ -d "$from/$rel" ]; then
            ensure_dir "$to/$rel"
        else
            cp -P --preserve=mode "$from/$rel" "$to/$rel"
            echo "f $to/$rel" >> "$log"
        fi
    done < <(cd "$from" && find . -mindepth 1 -print0 | sort -z)
}

user_uninstall() {
    if [ ! -f "$manifest" ]; then
        echo "Velloran is not installed for this user ($manifest does not exist)"
        return 0
    fi
    local entries entry
    mapfile -t entries < "$manifest"
    rm -f "$manifest"
    for entry in "${entries[@]}"; do
        if [ "${entry:0:2}" = "f " ]; then
            rm -f -- "${entry:2}"
        fi
    done
    # Folders last, deepest first, and only when nothing else has been put into them.
    while IFS= read -r entry; do
        if [ "${entry:0:2}" = "d " ]; then
            rmdir -- "${entry:2}" 2> /dev/null || true
        fi
    done < <(printf '%s\n' "${entries[@]}" | sort -r)
    echo "Removed Velloran from $HOME"
}

user_install() {
    # Files of an earlier install that this version no longer has must not stay behind.
    [ -f "$manifest" ] && user_uninstall > /dev/null
    local stage log
    stage="$(mktemp -d)"
    DESTDIR="$stage/root" cmake --install "$build" --prefix /usr --strip > /dev/null
    # Recorded while it happens; the manifest's own folder is in it too.
    log="$stage/manifest"
    ensure_dir "$(dirname "$manifest")"
    place_tree "$stage/root/usr/lib/vst3" "$HOME/.vst3"
    place_tree "$stage/root/usr/lib/lv2" "$HOME/.lv2"
    place_tree "$stage/root/usr/bin" "$HOME/.local/bin"
    place_tree "$stage/root/usr/share" "$data_home"
    mv "$log" "$manifest"
    rm -rf "$stage"
    # The menu entry must find the app even where ~/.local/bin is not on the session's PATH.
    local desktop="$data_home/applications/de.tamsorsoft.velloran.desktop"
    sed -i -e "s|^Exec=velloran$|Exec=\"$HOME/.local/bin/velloran\"|" \
           -e "s|^TryExec=velloran$|TryExec=$HOME/.local/bin/velloran|" "$desktop"
    echo "Installed Velloran for $(id -un) ($(grep -c '^f ' "$manifest") files; ./velloran.sh uninstall removes them)"
    case ":$PATH:" in
        *":$HOME/.local/bin:"*) ;;
        *) echo "Note: $HOME/.local/bin is not on your PATH; add it to run velloran-analyze by name" ;;
    esac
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
    package)
        install_missing
        make_package
        ;;
    install)
        install_missing
        build_dist
        user_install
        ;;
    uninstall)
        user_uninstall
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
        # The Debian package from this build, installed and removed as a user would, and the
        # same for the user install into a temporary home.
        echo "== package"
        if deb="$(make_package)"; then
            xvfb-run -a -s "-screen 0 1400x1000x24" \
                bash "$here/tools/package/check.sh" "$build" "$deb" || status=1
        else
            status=1
        fi
        exit $status
        ;;
    *)
        sed -n '2,13p' "$0"
        exit 2
        ;;
esac
