#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program while SoX runs, pressed through the accessibility
# interface a screen reader uses (AT-SPI): Convert and the fields' press
# actions start nothing, open nothing; one SoX runs, one console shows, one
# output file is written. Each path chosen in a dialog reaches the screen
# reader once, as its field's new text.
# Usage: test_accessible_run.sh PROGRAM, on an X server of its own.
set -eu
program=$1
here=$(dirname "$0")
# shellcheck source=../support/drive-program.sh
. "$here/../support/drive-program.sh"

# A SoX that logs each run and goes on only once the test has pressed.
prepare "echo \$\$ >>'$scratch/runs'
while [ ! -e '$scratch/go' ]; do sleep 0.01; done
exec '$(command -v sox)' \"\$@\""
# Listening before the program starts, so that it knows of the listener from
# the first.
/usr/bin/python3 "$here/atspi_texts.py" >"$scratch/texts" 2>&1 </dev/null &
listener_pid=$!
trap 'kill "$listener_pid" 2>/dev/null || true; cleanup' EXIT
wait_for "grep -q listening '$scratch/texts'"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program "$program"
offered=$(/usr/bin/python3 "$here/atspi_press.py" --show Convert)
[ "$offered" = "Convert: Press, SetFocus" ] || fail "before the run, $offered"
convert "[ -s '$scratch/runs' ]"

wait_for "grep -q '^Output: ' '$scratch/texts'"
[ "$(grep -v listening "$scratch/texts")" = "Input: $scratch/in.wav
Output: $scratch/out/ring.wav" ] || fail "the fields reported: $(cat "$scratch/texts")"

pressed=$(/usr/bin/python3 "$here/atspi_press.py" Convert Convert Input Output '?')
echo "$pressed"
touch "$scratch/go"
wait_for "soxi '$scratch/out/ring.wav' >/dev/null 2>&1"

runs=$(wc -l <"$scratch/runs")
[ "$runs" -eq 1 ] || fail "SoX ran $runs times"
consoles=$(xdotool search --name '^SoX' | wc -l)
[ "$consoles" -le 1 ] || fail "$consoles consoles"
[ "$(soxi -t "$scratch/out/ring.wav")" = wav ] && [ "$(soxi -c "$scratch/out/ring.wav")" = 1 ] ||
    fail "the output is no one-channel WAV file"
xdotool search --onlyvisible --name '^(Open|Save|Info)' >/dev/null 2>&1 && fail "a dialog opened"
kill -TERM "$program_pid"
wait "$program_pid"
program_pid=""
echo "each path heard once; one SoX, one console, one output file"
