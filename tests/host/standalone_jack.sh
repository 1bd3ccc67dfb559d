#!/usr/bin/env bash
# The standalone app on a JACK server: starts a private server with the dummy driver (no sound
# card, no realtime rights needed), starts the app set to JACK, and checks that it shows up as the
# client "Velloran" with ports named by channel, connected to the server's system ports, and that
# a tone fed into its input comes out of its output.
#
#   standalone_jack.sh <app>        (needs an X display: run it under xvfb-run)
#
# Exit status 77 (reported as skipped) only without an X display or where no JACK server can start.
set -u
app="$1"
skip=77

if [ -z "${DISPLAY:-}" ]; then
    echo "SKIP: no X display; run under xvfb-run"
    exit $skip
fi
for tool in jackd jack_wait jack_lsp jack_connect jack_simple_client jack_rec; do
    if ! command -v "$tool" > /dev/null; then
        echo "SKIP: $tool not installed (Debian package jackd2)"
        exit $skip
    fi
done

work=$(mktemp -d)
# shellcheck source=../../tools/jack/server.sh
. "$(dirname "$0")/../../tools/jack/server.sh"
pids=()

cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    jack_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

# A server name of our own, so that other tests' and a user's servers are left alone, and no
# client may start a server by itself.
export JACK_DEFAULT_SERVER="velloran-standalone-test"
export JACK_NO_START_SERVER=1

if ! jack_server_start "$work/jackd.log" -d dummy -r 48000 -p 1024 -C 2 -P 2; then
    cat "$work/jackd.log"
    echo "SKIP: a JACK server (jackd -d dummy) cannot start on this machine"
    exit $skip
fi

jack_standalone_settings "$work/home"

HOME="$work/home" "$app" > "$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")

connections() { jack_lsp -c 2>/dev/null; }
expected_ports="Velloran:in_1 Velloran:in_2 Velloran:out_1 Velloran:out_2"
ready=0
for _ in $(seq 1 100); do
    if [ "$(connections | grep -c '^Velloran:')" -eq 4 ] && connections | grep -A1 '^Velloran:in_1$' | grep -q 'system:capture_1'; then
        ready=1
        break
    fi
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.2
done

status=0
fail() { echo "FAIL: $*"; status=1; }

echo "ports and connections:"
connections | sed 's/^/  /'
[ $ready -eq 1 ] || fail "the app did not open the JACK device within 20 s"

for port in $expected_ports; do
    connections | grep -qx "$port" || fail "port $port missing"
done
connections | grep -v '^ ' | grep -v '^system:' | grep -v '^Velloran:' \
    | grep -q . && fail "unexpected client (the client name must be exactly Velloran)"
for pair in "Velloran:in_1 system:capture_1" "Velloran:in_2 system:capture_2" \
            "Velloran:out_1 system:playback_1" "Velloran:out_2 system:playback_2"; do
    set -- $pair
    connections | grep -A2 "^$1\$" | grep -q "^ *$2\$" || fail "$1 is not connected to $2"
done

# Audio passes through the app unchanged: a sine into in_1 must come out of out_1.
if [ $status -eq 0 ]; then
    jack_simple_client > "$work/tone.log" 2>&1 &
    pids+=("$!")
    tone=""
    for _ in $(seq 1 50); do
        tone=$(jack_lsp 2>/dev/null | grep -m1 '^jack_simple_client:output1$')
        [ -n "$tone" ] && break
        sleep 0.1
    done
    jack_connect "$tone" Velloran:in_1 || fail "cannot connect the tone to Velloran:in_1"
    sleep 0.5
    timeout 20 jack_rec -f "$work/out.wav" -d 1 -b 16 Velloran:out_1 > "$work/rec.log" 2>&1
    peak=$(od -An -v -t d2 -j 44 "$work/out.wav" 2>/dev/null \
           | awk '{ for (i = 1; i <= NF; ++i) { v = $i < 0 ? -$i : $i; if (v > m) m = v } } END { print m + 0 }')
    echo "peak of Velloran:out_1 while a tone plays into Velloran:in_1: $peak of 32767"
    [ "${peak:-0}" -gt 3000 ] || fail "no audio came out of the app"
fi

kill -0 "$app_pid" 2>/dev/null || fail "the app exited"
if [ $status -ne 0 ]; then
    echo "--- app log"; tail -n 20 "$work/app.log"
    echo "--- jackd log"; grep -v -i xrun "$work/jackd.log" | grep -v 'Process error' | tail -n 20
    exit 1
fi
echo "standalone runs on JACK as Velloran"
