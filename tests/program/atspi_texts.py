# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints, until stopped, each text that Wavoria's Input and Output fields
report through AT-SPI as inserted, as a screen reader hears of it: one line
"Input: TEXT" or "Output: TEXT" each. Prints "listening" first, once it
listens."""
import pyatspi


def inserted(event):
    field = event.source
    try:
        if field.getApplication().name != "wavoria" or field.getRoleName() != "text":
            return
        if field.name in ("Input", "Output"):
            print(f"{field.name}: {event.any_data}", flush=True)
    except Exception:
        # A dialog's controls can be gone by the time their events arrive.
        pass


pyatspi.Registry.registerEventListener(inserted, "object:text-changed:insert")
print("listening", flush=True)
pyatspi.Registry.start()
