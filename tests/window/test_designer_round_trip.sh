#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# The form opened in Qt Designer and saved untouched: Designer warns of
# nothing while it loads the form, and what it saves makes the same code as
# the form itself, so that the program built from it is the one the window
# tests pass.
# Usage: test_designer_round_trip.sh FORM DESIGNER UIC, on an X server of its own.
set -eu
form=$1
designer=$2
uic=$3
# shellcheck source=../support/drive-program.sh
. "$(dirname "$0")/../support/drive-program.sh"
[ -x "$designer" ] || fail "no Qt Designer at $designer: scripts/install-deps --with-tests installs it"

saved="$scratch/$(basename "$form")"
cp "$form" "$saved"
# An old time, so that the save shows even where it changes nothing.
touch -d 2000-01-01 "$saved"
"$designer" "$saved" >"$scratch/designer.log" 2>&1 &
program_pid=$!
designer_window() {
    # Designer 6.8 calls itself Qt Widgets Designer.
    xdotool search --onlyvisible --name '^Qt (Widgets )?Designer$' 2>/dev/null | head -n 1
}
wait_for '[ -n "$(designer_window)" ]'
main_window=$(designer_window)

# Ctrl+S does nothing until the form has loaded, so it is pressed until the
# file is written.
attempt=0
until [ -n "$(find "$saved" -newer "$form")" ]; do
    attempt=$((attempt + 1))
    [ "$attempt" -le 20 ] || fail "Designer did not save the form"
    xdotool windowfocus --sync "$main_window" key ctrl+s
    sleep 1
done
if xdotool search --onlyvisible --name 'Designer - warning' >/dev/null 2>&1 ||
    grep -q 'WARNING' "$scratch/designer.log"; then
    cat "$scratch/designer.log" >&2
    fail "Designer warned while loading the form"
fi
xdotool windowfocus --sync "$main_window" key ctrl+q
wait_for "! kill -0 $program_pid 2>/dev/null"
program_pid=""

# Designer 6.8 names Qt's enum values with their type (Qt::FocusPolicy::ClickFocus),
# which is the same value in C++; the form itself keeps the short names, which
# Designer 6.4 loads without a warning.
same_names() {
    sed -E 's/Qt::[A-Z][A-Za-z]*::([A-Za-z]+)/Qt::\1/g'
}
"$uic" "$form" | same_names >"$scratch/from-source.h"
"$uic" "$saved" | same_names >"$scratch/from-designer.h"
diff -u "$scratch/from-source.h" "$scratch/from-designer.h" >&2 ||
    fail "the form saved by Designer makes other code than the form"
echo "Designer loads the form without a warning and saves the same form"
