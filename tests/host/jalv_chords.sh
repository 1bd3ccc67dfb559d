#!/usr/bin/env bash
# The built LV2 bundle in hosts not written with the plug-in's framework: lv2info reads its
# description, then jalv runs it under a JACK server of its own (dummy driver, no audio hardware,
# no realtime rights needed). A small JACK client plays a strummed C major and A minor into it and
# checks the MIDI chord notes and that the audio comes back unchanged. "MIDI-Ausgabe" is set to
# the value the description gives for "Akkord", as a host building its menu from it would.
#
#   jalv_chords.sh <LV2 folder> <chord client> <plugin URI>
#
# Exit 77 (skipped) only when the JACK server cannot start on this machine.
set -u
lv2dir="$(cd "$1" && pwd)"
client="$2"
uri="$3"
bundle="$lv2dir/Velloran.lv2"

fail() { echo "FAILED: $*"; exit 1; }

for tool in lv2info serdi jackd jack_wait jack_lsp jalv; do
    command -v "$tool" > /dev/null || fail "$tool is not installed (velloran.sh installs it)"
done

# ---- lv2info: what a host's plug-in list shows
info=$(LV2_PATH="$lv2dir" lv2info "$uri" 2>&1) || fail "lv2info does not know $uri: $info"
# The plug-in's own lines come before the first UI and port.
echo "$info" | sed -n '1,/^\s*UIs:/p' | grep -E '^\s*(Name|Class|Author|Author Homepage|Has latency):' | sed 's/^\s*/lv2info: /'
for expected in 'Name: +Velloran$' 'Class: +Plugin$' 'Author: +Tamsor Soft$' \
                'Symbol: +audio_in_1$' 'Symbol: +audio_out_2$' 'Symbol: +out$'; do
    echo "$info" | grep -Eq "^\s*$expected" || fail "lv2info shows no line matching '$expected'"
done

# ---- the description's choices, read with an RDF parser as a host reads them
triples=$(serdi -i turtle -o ntriples "$bundle/dsp.ttl" 2> /dev/null) || fail "dsp.ttl does not parse"
# "<parameter label>|<item label>|<value>" for every scale point, and "<parameter label>|=|<default>".
points=$(echo "$triples" | awk '
    function obj(line,   s) { s = line; sub(/^[^ ]+ [^ ]+ /, "", s); sub(/ \.$/, "", s); return s }
    function text(o) { sub(/^"/, "", o); sub(/"(\^\^.*)?$/, "", o); return o }
    $2 ~ /rdf-schema#label>$/ { label[$1] = text(obj($0)) }
    $2 ~ /rdf-syntax-ns#value>$/ { value[$1] = text(obj($0)) }
    $2 ~ /lv2core#default>$/ { def[$1] = text(obj($0)) }
    $2 ~ /lv2core#scalePoint>$/ { n++; owner[n] = $1; point[n] = obj($0) }
    END {
        for (i = 1; i <= n; i++) print label[owner[i]] "|" label[point[i]] "|" value[point[i]]
        for (p in def) if (p in label) print label[p] "|=|" def[p]
    }')
lookup() { echo "$points" | awk -F'|' -v p="$1" -v l="$2" '$1 == p && $2 == l { print $3 }'; }
echo "description: MIDI-Ausgabe: Aus=$(lookup MIDI-Ausgabe Aus) Akkord=$(lookup MIDI-Ausgabe Akkord)" \
     "Nur Basston=$(lookup MIDI-Ausgabe 'Nur Basston') default=$(lookup MIDI-Ausgabe =)"
[ "$(lookup MIDI-Ausgabe Akkord)" = "1" ] || fail "the description gives \"Akkord\" the value '$(lookup MIDI-Ausgabe Akkord)', the plug-in reads 1"
[ "$(lookup Akkordvorrat =)" = "1" ] && [ "$(lookup Akkordvorrat 'Standard (+ 7, maj7, sus, dim, 6)')" = "1" ] \
    || fail "Akkordvorrat's default is not the item \"Standard (+ 7, maj7, sus, dim, 6)\""
akkord=$(lookup MIDI-Ausgabe Akkord)

# ---- a JACK server of our own under a fixed name: it keeps this test apart from the others, and a
# server that did not stop cleanly is replaced by the next run instead of filling JACK's 8 slots
work=$(mktemp -d)
# shellcheck source=../../tools/jack/server.sh
. "$(dirname "$0")/../../tools/jack/server.sh"
export JACK_DEFAULT_SERVER="velloran-lv2-test"
export JACK_NO_AUDIO_RESERVATION=1
jalv_pid=""
cleanup() {
    exec 3>&- 2> /dev/null
    [ -n "$jalv_pid" ] && kill "$jalv_pid" 2> /dev/null && wait "$jalv_pid" 2> /dev/null
    jack_server_stop
    rm -rf "$work"
}
trap cleanup EXIT

if ! jack_server_start "$work/jackd.log" --sync --timeout 10000 -d dummy -r 48000 -p 1024; then
    cat "$work/jackd.log"
    echo "SKIPPED: this machine cannot start a JACK server (jackd --no-realtime -d dummy)"
    exit 77
fi

# jalv reads console commands from standard input and quits at its end: keep it open. -s: jalv
# 1.6.6 passes parameter (patch property) changes such as -c to the plug-in only when it runs
# with a user interface; the plug-in's X11 editor cannot open here, and jalv goes on without it.
mkfifo "$work/console"
name="velloran-under-test-$$"
LV2_PATH="$lv2dir" jalv -x -s -n "$name" -c "velloran_midiout=$akkord" "$uri" < "$work/console" > "$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3> "$work/console"

ready=0
for _ in $(seq 1 150); do
    if jack_lsp 2> /dev/null | grep -qx "$name:out"; then ready=1; break; fi
    kill -0 "$jalv_pid" 2> /dev/null || break
    sleep 0.2
done
if [ $ready -ne 1 ]; then
    cat "$work/jalv.log"
    fail "jalv did not bring up the plug-in's ports"
fi
timeout 120 "$client" "$name"
status=$?
[ $status -eq 124 ] && echo "FAILED: the chord client did not finish in time"
kill -0 "$jalv_pid" 2> /dev/null || { cat "$work/jalv.log"; fail "jalv stopped during the run"; }

# End of the console input ends jalv, which then writes out what it showed.
exec 3>&-
for _ in $(seq 1 50); do kill -0 "$jalv_pid" 2> /dev/null || break; sleep 0.1; done
sed -n 's/^\(Plugin\|JACK Name\|Sample rate\|Block length\|velloran_midiout\).*/jalv: &/p' "$work/jalv.log"
exit $status
