#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The built program, ended by a signal from outside while SoX runs (a logout,
# Ctrl+C in its terminal): SoX stops, nothing SoX wrote is left, the output
# file is as it was, and the program exits with status 0.
# Usage: test_signals.sh PROGRAM SIGNAL, on an X server of its own.
set -eu
program=$1
signal=$2
# shellcheck source=../support/drive-program.sh
. "$(dirname "$0")/../support/drive-program.sh"

# A SoX that writes part of its file, then works on until it is stopped.
prepare "for last; do :; done
echo 'half a sound' >\"\$last\"
echo \$\$ >'$scratch/sox.pid'
exec sleep 60"
start_program "$program"
convert "[ -s '$scratch/sox.pid' ]"
sox_pid=$(cat "$scratch/sox.pid")

kill "-$signal" "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIG$signal"
wait_for "! kill -0 $sox_pid 2>/dev/null || grep -q ') Z ' /proc/$sox_pid/stat 2>/dev/null"
[ "$(cat "$scratch/out/ring.wav")" = "the ring tone as it was" ] || fail "the output file changed"
left=$(ls -A "$scratch/out")
[ "$left" = "ring.wav" ] || fail "left in the output folder: $left"
echo "SIG$signal: SoX stopped, nothing left behind, exit status 0"
