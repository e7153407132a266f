#!/bin/sh
# The built program, ended by a signal from outside while SoX runs (a logout,
# Ctrl+C in its terminal): SoX stops, nothing SoX wrote is left, the output
# file is as it was, and the program exits with status 0.
# Usage: test_signals.sh PROGRAM SIGNAL, on an X server of its own.
set -eu
program=$1
signal=$2
scratch=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
    [ -s "$scratch/sox.pid" ] && kill -KILL "$(cat "$scratch/sox.pid")" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Waits up to ten seconds for a shell condition.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 200 ] || fail "timed out waiting for: $1"
        sleep 0.05
    done
}

mkdir "$scratch/start" "$scratch/out" "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"
sox -V1 -n -r 44100 -c 2 "$scratch/in.wav" synth 1 sine 440
echo "the ring tone as it was" >"$scratch/out/ring.wav"
# A SoX that writes part of its file, then works on until it is stopped.
cat >"$scratch/start/sox" <<SCRIPT
#!/bin/sh
for last; do :; done
echo "half a sound" >"\$last"
echo \$\$ >"$scratch/sox.pid"
exec sleep 60
SCRIPT
chmod +x "$scratch/start/sox"

cd "$scratch/start"
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" "$program" &
pid=$!
window=$(xdotool search --sync --name '^Wavoria$' | head -n 1)

# Both files chosen through the program's own file dialogs, as a user does.
choose() {
    xdotool mousemove --window "$window" 100 "$1" click 1
    xdotool search --sync --onlyvisible --name "$2" >/dev/null
    xdotool type --delay 10 "$3"
    xdotool key Return
    wait_for "! xdotool search --onlyvisible --name '$2' >/dev/null 2>&1"
    # The dialog's completion list can outlive it on a bare X server and
    # would take the next click; Escape closes it, and means nothing to the
    # main window.
    xdotool key Escape
}
choose 57 '^Open' "$scratch/in.wav"
choose 105 '^Save' "$scratch/out/ring.wav"
xdotool mousemove --window "$window" 110 152 click 1
wait_for "[ -s '$scratch/sox.pid' ]"
sox_pid=$(cat "$scratch/sox.pid")

kill "-$signal" "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIG$signal"
wait_for "! kill -0 $sox_pid 2>/dev/null || grep -q ') Z ' /proc/$sox_pid/stat 2>/dev/null"
[ "$(cat "$scratch/out/ring.wav")" = "the ring tone as it was" ] || fail "the output file changed"
left=$(ls -A "$scratch/out")
[ "$left" = "ring.wav" ] || fail "left in the output folder: $left"
echo "SIG$signal: SoX stopped, nothing left behind, exit status 0"
