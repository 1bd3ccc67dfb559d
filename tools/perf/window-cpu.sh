#!/usr/bin/env bash
# CPU cost of the standalone window, at rest and while chords are analysed.
#
#   tools/perf/window-cpu.sh [--app PATH] [--seconds N] [--audio none|jack] [--file WAV] [--shot PNG]
#                            [--record DIR]
#
# Starts the standalone app in a virtual X server with a fresh settings folder, waits for its
# window, lets it settle, and reads the process's CPU time (utime + stime from /proc/<pid>/stat,
# all threads) over a fixed interval. Prints one line per phase as percent of one core.
#
#   --audio none   no audio device at all: the window alone (the default)
#   --audio jack   starts a private JACK server with the dummy driver (no hardware, no realtime)
#                  and sets the app to JACK; measures at rest (silence flows through the engine),
#                  then while a recording is played into the app's input with sndfile-jackplay,
#                  so the whole analysis path runs as it does on stage.
#
#   --record DIR   also samples where the time goes in each phase (perf record -g, written to
#                  DIR/<phase>.data; read with perf report -i). Needs linux-perf.
#
# Needs xvfb and x11-utils; --audio jack also jackd2 and sndfile-tools. Measurements are only
# comparable on an otherwise idle machine: run it under the build lock and note `uptime`.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
app="$here/build/Velloran_artefacts/Release/Standalone/Velloran"
seconds=20
audio=none
file=/work/corpus/audio/dev_001.wav
shot=""
record=""

while [ $# -gt 0 ]; do
    case "$1" in
        --app) app="$2"; shift 2 ;;
        --seconds) seconds="$2"; shift 2 ;;
        --audio) audio="$2"; shift 2 ;;
        --file) file="$2"; shift 2 ;;
        --shot) shot="$2"; shift 2 ;;
        --record) record="$2"; shift 2 ;;
        *) sed -n '2,22p' "$0"; exit 2 ;;
    esac
done

[ -x "$app" ] || { echo "no app at $app"; exit 2; }
[ -z "$record" ] || mkdir -p "$record"
tick=$(getconf CLK_TCK)
work=$(mktemp -d)
# shellcheck source=../jack/server.sh
. "$(dirname "$0")/../jack/server.sh"
pids=()
server_pid=""

# jackd must stop cleanly: a server that is killed hard keeps its slot in JACK's registry (eight
# slots per machine) until a server of the same name starts again, hence the fixed name below.
stop_server() {
    [ -n "$server_pid" ] || return 0
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
}

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # sndfile-jackplay ignores SIGTERM while its server runs; a player left behind would hold
    # the caller's build lock and play for ever.
    sleep 0.5
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
    stop_server
    rm -rf "$work"
}
trap cleanup EXIT

cpu_ticks() { # utime + stime of a process, in clock ticks
    awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"
}

measure() { # label pid: percent of one core over $seconds
    local a b
    a=$(cpu_ticks "$2"); local xa; xa=$(cpu_ticks "$xvfb")
    if [ -n "$record" ]; then
        perf record -q -F 2000 -g -p "$2" -o "$record/$1.data" -- sleep "$seconds" > /dev/null 2>&1
    else
        sleep "$seconds"
    fi
    b=$(cpu_ticks "$2"); local xb; xb=$(cpu_ticks "$xvfb")
    awk -v l="$1" -v d=$((b - a)) -v x=$((xb - xa)) -v t="$tick" -v s="$seconds" \
        'BEGIN { printf "%-10s app %5.1f %% of a core   (Xvfb %4.1f %%)  over %d s\n", l, 100 * d / t / s, 100 * x / t / s, s }'
}

# A virtual X server on a free display.
Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
xvfb=$!
pids+=("$xvfb")
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

mkdir -p "$work/home/.config"
if [ "$audio" = jack ]; then
    # The player does not resample: the server runs at the file's rate.
    rate=$(python3 -c 'import sys, wave; print(wave.open(sys.argv[1]).getframerate())' "$file")
    export JACK_DEFAULT_SERVER="velloran-window-cpu"
    export JACK_NO_START_SERVER=1
    jackd --no-realtime -d dummy -r "$rate" -p 512 -C 2 -P 2 > "$work/jackd.log" 2>&1 &
    server_pid=$!
    jack_wait -w -t 10 > /dev/null || { cat "$work/jackd.log"; echo "jackd did not start"; exit 1; }
    jack_standalone_settings "$work/home"
fi

HOME="$work/home" "$app" > "$work/app.log" 2>&1 &
apppid=$!
pids+=("$apppid")

for _ in $(seq 1 100); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Velloran"' && break
    kill -0 "$apppid" 2>/dev/null || { cat "$work/app.log"; echo "app exited"; exit 1; }
    sleep 0.2
done
sleep 3 # start-up work (fonts, first paints) is not the steady state

echo "== $(basename "$app"), audio: $audio, $(nproc) cores, load:$(uptime | sed 's/.*load average://')"
if [ "$audio" = jack ]; then
    jack_lsp -c 2>/dev/null | sed -n '/^Velloran/,$p' | head -8 | sed 's/^/   /'
fi
measure "rest" "$apppid"

if [ "$audio" = jack ]; then
    sndfile-jackplay -l 0 --autoconnect=Velloran:in_1 "$file" > "$work/play.log" 2>&1 &
    pids+=("$!")
    sleep 3
    jack_lsp -c 2>/dev/null | grep -A1 '^jackplay' | sed 's/^/   /'
    measure "analysing" "$apppid"
fi

if [ -n "$shot" ]; then
    import -window root "$shot" 2>/dev/null && echo "screenshot: $shot"
fi
