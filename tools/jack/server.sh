# A private JACK server with the dummy driver (no sound card, no realtime rights needed), for the
# tests and measurement scripts. Source it from bash after exporting JACK_DEFAULT_SERVER.
#
#   jack_server_start LOG [jackd options...]   starts jackd --no-realtime [options] -d dummy ...;
#                                              returns 0 once the server runs, 1 if it cannot start
#   jack_server_stop                           stops it cleanly (safe to call twice)
#
# Give every caller a fixed server name: a server that is killed hard keeps its slot in JACK's
# registry (eight per machine) until a server of the same name starts again.

jack_server_pid=""

jack_server_start() {
    local log="$1"
    shift
    jackd --no-realtime "$@" > "$log" 2>&1 &
    jack_server_pid=$!
    local _
    for _ in $(seq 1 100); do
        if jack_wait -c 2> /dev/null | grep -qx running; then return 0; fi
        kill -0 "$jack_server_pid" 2> /dev/null || return 1
        sleep 0.2
    done
    return 1
}

jack_server_stop() {
    [ -n "$jack_server_pid" ] || return 0
    kill -TERM "$jack_server_pid" 2> /dev/null || true
    local _
    for _ in $(seq 1 50); do kill -0 "$jack_server_pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$jack_server_pid" 2> /dev/null || true
    wait "$jack_server_pid" 2> /dev/null || true
    jack_server_pid=""
}

# Writes a settings file that starts the standalone app on JACK's "system" ports with the input
# unmuted, under HOME_DIR/.config (start the app with HOME=HOME_DIR).
#   jack_standalone_settings HOME_DIR
jack_standalone_settings() {
    mkdir -p "$1/.config"
    cat > "$1/.config/Velloran.settings" << XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
}
