# shellcheck shell=sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Shell functions for tests that drive the built program on an X server of
# their own: a scratch folder, waiting without fixed sleeps, and choosing files
# through the program's own dialogs as a user does. Sourced, not run.

scratch=$(mktemp -d)
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
    [ -s "$scratch/sox.pid" ] && kill -KILL "$(cat "$scratch/sox.pid")" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Waits up to twenty seconds for a shell condition.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 400 ] || fail "timed out waiting for: $1"
        sleep 0.05
    done
}

# A start folder with the given stand-in sox, an input and an earlier output.
prepare() {
    mkdir "$scratch/start" "$scratch/out" "$scratch/home" "$scratch/runtime"
    chmod 700 "$scratch/runtime"
    sox -V1 -n -r 44100 -c 2 "$scratch/in.wav" synth 1 sine 440
    echo "the ring tone as it was" >"$scratch/out/ring.wav"
    printf '#!/bin/sh\n%s\n' "$1" >"$scratch/start/sox"
    chmod +x "$scratch/start/sox"
}

# The program's main window once it is mapped, else nothing.
program_window() {
    xdotool search --onlyvisible --name '^Wavoria$' 2>/dev/null | head -n 1
}

# Starts the program in the start folder and waits for its window.
start_program() {
    (cd "$scratch/start" && HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" exec "$@") &
    program_pid=$!
    # Mapped, not only created: a click on a window not yet shown is lost.
    wait_for '[ -n "$(program_window)" ]'
    window=$(program_window)
}

# Clicks the field at the height given, and names the file in the dialog
# whose title matches.
choose() {
    # The previous dialog's completion list can outlive it on a bare X server
    # and take a click meant for the field; the next click then reaches it.
    attempt=0
    until dialog=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | head -n 1) && [ -n "$dialog" ]; do
        attempt=$((attempt + 1))
        [ "$attempt" -le 20 ] || fail "no dialog titled $2 opened"
        xdotool mousemove --window "$window" 100 "$1" click 1
        sleep 1
    done
    # Keys typed before the dialog has the focus would go to the main window,
    # which drops them; a slow start (a sanitizer build) shows it.
    wait_for "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = $dialog ]"
    xdotool type --delay 10 "$3"
    xdotool key Return
    wait_for "! xdotool search --onlyvisible --name '$2' >/dev/null 2>&1"
    # Escape closes a lingering completion list, and means nothing to the
    # main window.
    xdotool key Escape
}

# Both files chosen, then Convert clicked until the shell condition given
# tells that SoX started: a lingering completion list takes a click too. The
# test's SoX waits, and a click during its run is refused.
convert() {
    choose 57 '^Open' "$scratch/in.wav"
    choose 105 '^Save' "$scratch/out/ring.wav"
    attempt=0
    until eval "$1"; do
        attempt=$((attempt + 1))
        [ "$attempt" -le 20 ] || fail "Convert started nothing"
        xdotool mousemove --window "$window" 110 152 click 1
        sleep 1
    done
}
