#!/usr/bin/env bash
# Runs the sound-server test (argument: its program) against a PulseAudio server of its own with
# a null sink, in a private runtime and home, and stops the server by its PID however the test
# ends. Where no server can be started, the test is skipped (GTEST_SKIP) with the reason.
set -uo pipefail
test_program=$1

if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    KEYER_TEST_NO_PULSE="pulseaudio or pactl is not installed" exec "$test_program"
fi

scratch=$(mktemp -d)
server=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

# The test reaches only this server, whatever else runs on the machine.
export XDG_RUNTIME_DIR=$scratch/runtime HOME=$scratch/home
mkdir -m 700 "$XDG_RUNTIME_DIR" "$HOME"
unset PULSE_SERVER PULSE_SINK PULSE_COOKIE

pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --system=false \
    -L module-null-sink -L module-native-protocol-unix >"$scratch/server.log" 2>&1 &
server=$!

# Ready in a fraction of a second when idle; a loaded machine may take much longer.
ready=no
for _ in $(seq 600); do
    if pactl info >/dev/null 2>&1; then
        ready=yes
        break
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [[ $ready != yes ]]; then
    KEYER_TEST_NO_PULSE="pulseaudio did not start: $(tail -n 3 "$scratch/server.log" | tr '\n' ' ')"
    export KEYER_TEST_NO_PULSE
fi
"$test_program"
