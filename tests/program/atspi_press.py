# SPDX-License-Identifier: GPL-3.0-or-later
"""Presses controls of the running Wavoria through AT-SPI, as a screen reader
does for its user: each argument names a control by what it is announced as
("Convert", "Input" for the field, "?"); prints what each offered. With
--show first, it only prints."""
import sys
import time

import pyatspi


def find_application():
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == "wavoria":
                return application
        time.sleep(0.05)
    sys.exit("wavoria is not on the accessibility bus")


def press(application, name, show_only):
    def wanted(node):
        # Roles by value: libatspi 2.56 renamed "push button" to "button".
        return node.name == name and node.getRole() in (
            pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_LABEL)

    control = pyatspi.findDescendant(application, wanted)
    if control is None:
        sys.exit(f"no control announced as {name!r}")
    actions = control.queryAction()
    names = [actions.getName(i) for i in range(actions.nActions)]
    if "Press" in names and not show_only:
        actions.doAction(names.index("Press"))
    print(f"{name}: {', '.join(names) or 'no action'}")


show_only = sys.argv[1:2] == ["--show"]
application = find_application()
for name in sys.argv[2 if show_only else 1:]:
    press(application, name, show_only)
