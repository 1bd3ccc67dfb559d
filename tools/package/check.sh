#!/usr/bin/env bash
# Checks the Debian package as a user meets it, then the user install:
#
#   1. lintian (no error; every warning is one the README names), desktop-file-validate and
#      appstreamcli validate on the package's menu entry and metainfo;
#   2. apt-get install of the .deb: lv2ls lists the plug-in, jalv and the framework-hosted test
#      load the bundles from /usr/lib/lv2 and /usr/lib/vst3, the app opens its window from PATH,
#      velloran-analyze --version, its manual page and completion; every version agrees;
#   3. apt-get remove leaves no file of the package;
#   4. ./velloran.sh install / uninstall into a temporary home, checked the same way, and
#      uninstall leaves everything else in those folders alone.
#
# Needs root or sudo (apt-get) and an X display (velloran.sh test runs it under xvfb-run). A velloran
# package installed before the check is replaced by this one and is installed again at the end.
#
#   check.sh <build dir> <velloran_X.Y.Z_amd64.deb>
set -uo pipefail

build="$(cd "$1" && pwd)"
deb="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
uri="https://tamsor-soft.de/plugins/velloran"
app_id="de.tamsorsoft.velloran"
version="$(dpkg-deb -f "$deb" Version)"
host_tests="$build/tests/host/host_tests_artefacts/Release/host_tests"
jack_client="$build/tests/host/velloran-jack-chord-client"
work="$(mktemp -d)"
failures=0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# A file or folder of the package left on disk.
left_over() {
    local path
    while IFS= read -r path; do
        [ -e "$path" ] && [ ! -d "$path" ] && echo "$path"
    done
}

# ---- 1. The package as built
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
echo "depends: $(dpkg-deb -f "$deb" Depends)"

lintian_out="$(lintian --tag-display-limit 0 "$deb" 2>&1)"
[ -n "$lintian_out" ] && echo "$lintian_out" | sed 's/^/lintian: /'
if echo "$lintian_out" | grep -q '^E: '; then
    fail "lintian reports errors"
fi
# Every warning must be one the README names (the table under "What lintian still says").
allowed="$(sed -n '/^### What lintian still says/,/^#/p' "$here/README.md" | grep -o '^| `[a-z0-9-]*`' | tr -d '|` ')"
for tag in $(echo "$lintian_out" | sed -n 's/^W: [^ ]*: \([a-z0-9-]*\).*/\1/p' | sort -u); do
    echo "$allowed" | grep -qx "$tag" || fail "lintian warning $tag is not named in the README"
done
[ $failures -eq 0 ] && pass "lintian: no error, no warning the README does not name"

dpkg-deb -x "$deb" "$work/deb"
desktop-file-validate "$work/deb/usr/share/applications/$app_id.desktop" \
    && pass "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$work/deb/usr/share/metainfo/$app_id.metainfo.xml" \
    && pass "appstreamcli validate" || fail "appstreamcli validate"

# ---- Checks shared by the system package and the user install.
# Runs with HOME, PATH and the plug-in folders of the install under test.
check_installed() {
    local what="$1" vst3="$2" lv2dir="$3" bin="$4" share="$5"

    [ "$(command -v velloran-analyze)" = "$bin/velloran-analyze" ] \
        || fail "$what: velloran-analyze on PATH is '$(command -v velloran-analyze)', not $bin/velloran-analyze"
    local reported
    reported="$(velloran-analyze --version 2>&1)"
    [ "$reported" = "velloran-analyze $version" ] && pass "$what: $reported" \
        || fail "$what: velloran-analyze --version says '$reported', the package is $version"

    local page
    page="$(man -w velloran-analyze 2>&1)"
    [ "$page" = "$share/man/man1/velloran-analyze.1.gz" ] && pass "$what: man -w velloran-analyze: $page" \
        || fail "$what: man -w velloran-analyze gives '$page'"
    man velloran-analyze 2> /dev/null | grep -q -- '--format' \
        || fail "$what: the manual page does not show the options of --help"

    # lv2ls with the host's default search path (~/.lv2, then the system folders).
    env -u LV2_PATH lv2ls | grep -qx "$uri" && pass "$what: lv2ls lists $uri" \
        || fail "$what: lv2ls does not list $uri"
    # The installed description names this version and a real author address.
    local info
    info="$(LV2_PATH="$lv2dir" lv2info "$uri" 2>&1)"
    echo "$info" | grep -Eq "^\s*Author Email: +mailto:info@tamsor-soft.de$" \
        || fail "$what: lv2info's author e-mail is not mailto:info@tamsor-soft.de"
    grep -q "doap:revision \"$version\"" "$lv2dir/Velloran.lv2/dsp.ttl" \
        || fail "$what: the LV2 description's revision is not $version"

    # The framework's own hosting, from the installed bundles (the VST3 test checks the version).
    VELLORAN_VST3_BUNDLE="$vst3/Velloran.vst3" VELLORAN_LV2_DIR="$lv2dir" "$host_tests" \
        --gtest_filter='HostFixture.Vst3BundleLoadsRunsAndKeepsState:HostFixture.Lv2BundleLoadsRunsAndKeepsState' \
        > "$work/host.log" 2>&1 && pass "$what: VST3 and LV2 load in the framework's host" \
        || { cat "$work/host.log"; fail "$what: the framework-hosted test"; }

    # jalv, a host not made with the framework, from the installed LV2 folder.
    bash "$here/tests/host/jalv_chords.sh" "$lv2dir" "$jack_client" "$uri" > "$work/jalv.log" 2>&1
    case $? in
        0) pass "$what: jalv plays chords with the installed LV2" ;;
        77) echo "skipped: $what: jalv (no JACK server could start): $(tail -1 "$work/jalv.log")" ;;
        *) cat "$work/jalv.log"; fail "$what: jalv" ;;
    esac

    # The app from the menu entry's command.
    bash "$here/tests/host/standalone_smoke.sh" "$(command -v velloran)" > "$work/app.log" 2>&1
    case $? in
        0) pass "$what: the app opens its window" ;;
        77) echo "skipped: $what: app window (no X display)" ;;
        *) cat "$work/app.log"; fail "$what: the app" ;;
    esac

    desktop-file-validate "$share/applications/$app_id.desktop" || fail "$what: desktop-file-validate"
    grep -q "<release version=\"$version\"" "$share/metainfo/$app_id.metainfo.xml" \
        || fail "$what: the metainfo's newest release is not $version"
    [ -f "$share/icons/hicolor/scalable/apps/$app_id.svg" ] && [ -f "$share/icons/hicolor/48x48/apps/$app_id.png" ] \
        || fail "$what: icons missing"

    # Completion as bash loads it on demand: the options (from --help) and the formats.
    local formats
    formats="$(bash -c '
        source /usr/share/bash-completion/bash_completion
        _completion_loader velloran-analyze
        complete -p velloran-analyze > /dev/null || exit 1
        COMP_WORDS=(velloran-analyze --format ""); COMP_CWORD=2; COMP_LINE="velloran-analyze --format "
        COMP_POINT=${#COMP_LINE}
        _velloran_analyze velloran-analyze "" --format
        echo "${COMPREPLY[*]}"
        COMP_WORDS=(velloran-analyze --vers); COMP_CWORD=1; COMP_LINE="velloran-analyze --vers"
        COMP_POINT=${#COMP_LINE}
        _velloran_analyze velloran-analyze --vers velloran-analyze
        echo "${COMPREPLY[*]}"' 2>&1)"
    # The formats the tool itself names when it refuses one, sorted, against the completion's.
    local offered known
    offered="$(echo "$formats" | head -1 | tr ' ' '\n' | sort | xargs)"
    known="$(velloran-analyze --format '?' x.wav 2>&1 | sed -n 's/.*unknown format "?" (\(.*\)).*/\1/p' \
        | sed 's/,/ /g; s/ or / /' | tr ' ' '\n' | sed '/^$/d' | sort | xargs)"
    if [ -n "$known" ] && [ "$offered" = "$known" ] && [ "$(echo "$formats" | sed -n 2p)" = "--version" ]; then
        pass "$what: bash completion offers the options and the formats ($offered)"
    else
        fail "$what: bash completion offers '$offered' and '$(echo "$formats" | sed -n 2p)'; the tool's formats are '$known'"
    fi
}

# ---- 2. The system package
before="$(dpkg-query -W -f='${db:Status-Abbrev}${Version}' velloran 2> /dev/null || true)"
had_package=""
if [[ "$before" == ii* ]]; then
    had_package="${before:3}"
    echo "velloran $had_package is installed: replaced by $version for the check, installed again at the end"
fi

if $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --reinstall --allow-downgrades "$deb" > "$work/apt.log" 2>&1; then
    pass "apt-get install $(basename "$deb")"
    dpkg -L velloran | sort > "$work/files"
    [ "$(dpkg-query -W -f='${Version}' velloran)" = "$version" ] || fail "the installed version is not $version"
    (
        home="$work/home-system"
        mkdir -p "$home"
        # Nothing of a user install or of /usr/local may stand in for the package's files.
        export HOME="$home" PATH="/usr/bin:/bin:$PATH"
        unset XDG_DATA_HOME MANPATH
        check_installed "package" /usr/lib/vst3 /usr/lib/lv2 /usr/bin /usr/share
    ) | tee "$work/system.log"
    failures=$((failures + $(grep -c '^FAILED' "$work/system.log")))

    # ---- 3. Removal
    if $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 remove -y -qq velloran > "$work/apt.log" 2>&1; then
        left="$(left_over < "$work/files")"
        for folder in /usr/lib/vst3/Velloran.vst3 /usr/lib/lv2/Velloran.lv2 /usr/share/doc/velloran; do
            [ -e "$folder" ] && left+=$'\n'"$folder"
        done
        left="$(echo "$left" | sed '/^$/d')"
        [ -z "$left" ] && pass "apt-get remove left none of the package's $(wc -l < "$work/files") paths" \
            || fail "apt-get remove left: $left"
    else
        cat "$work/apt.log"
        fail "apt-get remove velloran"
    fi
else
    cat "$work/apt.log"
    fail "apt-get install $deb"
fi

# ---- 4. The user install into a temporary home
home="$work/home-user"
mkdir -p "$home/.lv2/Other.lv2" "$home/.local/bin" "$home/.local/share/applications"
echo "# someone else's bundle" > "$home/.lv2/Other.lv2/manifest.ttl"
echo "someone else's" > "$home/.local/bin/other"
echo "someone else's" > "$home/.local/share/applications/other.desktop"
(find "$home" | sort) > "$work/home-before"
(
    export HOME="$home" PATH="$home/.local/bin:$PATH"
    unset XDG_DATA_HOME LV2_PATH MANPATH
    "$here/velloran.sh" install || fail "velloran.sh install"
    check_installed "user install" "$home/.vst3" "$home/.lv2" "$home/.local/bin" "$home/.local/share"
    grep -q "^Exec=\"$home/.local/bin/velloran\"$" "$home/.local/share/applications/$app_id.desktop" \
        || fail "user install: the menu entry does not start $home/.local/bin/velloran"
    "$here/velloran.sh" uninstall || fail "velloran.sh uninstall"
) | tee "$work/user.log"
failures=$((failures + $(grep -c '^FAILED' "$work/user.log")))
# What the checks themselves write into the home (settings, caches) is not the install's.
(find "$home" | sort) | grep -v -E "^$home/(\.config|\.cache|\.local/state|\.jackdrc)" > "$work/home-after"
if diff "$work/home-before" "$work/home-after" > "$work/home.diff"; then
    pass "velloran.sh uninstall left the home as it was before the install"
else
    cat "$work/home.diff"
    fail "velloran.sh uninstall did not restore the home"
fi

# ---- Put back a package that was installed before.
if [ -n "$had_package" ]; then
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb" > "$work/apt.log" 2>&1 \
        && echo "velloran $version installed again (was $had_package before the check)" \
        || { cat "$work/apt.log"; fail "installing velloran again"; }
fi

rm -rf "$work"
if [ $failures -gt 0 ]; then
    echo "package check: $failures failed"
    exit 1
fi
echo "package check: all passed"
