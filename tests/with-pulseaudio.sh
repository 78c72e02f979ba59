#!/usr/bin/env bash
# Test helper: runs a command beside a private PulseAudio server with a null sink as its default output, and
# stops the server by its PID however the command ends. Exits 77 (skipped) only when no server can
# be started here.
set -u

skip() {
    echo "SKIP: $*"
    exit 77
}
command -v pulseaudio >/dev/null || skip "pulseaudio is not installed"
command -v pactl >/dev/null || skip "pactl is not installed"

scratch=$(mktemp -d)
server=
stop() {
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap stop EXIT

# A runtime and home of its own: the test reaches only this server, whatever else runs.
export XDG_RUNTIME_DIR=$scratch/runtime HOME=$scratch/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset PULSE_SERVER PULSE_SINK PULSE_COOKIE

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
    -L module-null-sink -L module-native-protocol-unix >"$scratch/server.log" 2>&1 &
server=$!

# Ready in a fraction of a second when idle; a loaded machine gets up to a minute.
ready=
for _ in $(seq 600); do
    if pactl info >/dev/null 2>&1; then
        ready=1
        break
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [[ -z $ready ]]; then
    cat "$scratch/server.log"
    skip "PulseAudio did not start"
fi

export MARLEK_TEST_PULSE_PID=$server
"$@"
