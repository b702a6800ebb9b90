#!/usr/bin/env python3
"""Puts the program's window in the background, back in front, hides it or shows it again, on an X display
without a window manager (the benchmark's Xvfb), through Xlib itself, so the page sees the window lose its
focus or its visibility as it would on a desktop.

usage: x_window.py DISPLAY unfocus|focus|hide|show
       x_window.py DISPLAY damage SECONDS
       x_window.py DISPLAY still QUIET_SECONDS MAX_SECONDS
The damage form counts the times the window was drawn in the next SECONDS, from the X server's side (the
Damage extension), so counting leaves the page alone: it prints {"updates": N, "perSecond": [...]}, an update
being a change of the window's pixels after the last one was collected. The still form waits until the window
has not been drawn for QUIET_SECONDS, or MAX_SECONDS have passed: it prints {"waited": S, "updates": N,
"still": true or false}.
"""

import ctypes
import json
import select
import sys
import time

TITLE = b"Quarvel"


def main():
    display_name, what = sys.argv[1], sys.argv[2]
    x = ctypes.cdll.LoadLibrary("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    ulong_p = ctypes.POINTER(ctypes.c_ulong)
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ulong_p, ulong_p,
                             ctypes.POINTER(ulong_p), ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
    x.XUnmapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        sys.exit(f"cannot open display {display_name}")
    root = x.XDefaultRootWindow(display)
    parent, top, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ulong_p(), ctypes.c_uint()
    x.XQueryTree(display, root, ctypes.byref(top), ctypes.byref(parent), ctypes.byref(children), ctypes.byref(count))
    window = 0
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x.XFetchName(display, children[i], ctypes.byref(name)) and name.value == TITLE:
            window = children[i]
    if not window:
        sys.exit("no window titled Quarvel")
    if what == "damage":
        seconds = float(sys.argv[3])
        per_second = [0] * max(1, int(round(seconds)))
        for at in window_updates(x, display, window, seconds, None):
            per_second[min(int(at), len(per_second) - 1)] += 1
        print(json.dumps({"updates": sum(per_second), "perSecond": per_second}))
        return
    if what == "still":
        quiet, longest = float(sys.argv[3]), float(sys.argv[4])
        times = list(window_updates(x, display, window, longest, quiet))
        waited = min(longest, (times[-1] if times else 0) + quiet)
        print(json.dumps({"waited": round(waited, 2), "updates": len(times), "still": waited < longest}))
        return
    if what == "unfocus":
        x.XSetInputFocus(display, 0, 0, 0)  # None: no window has the keyboard
    elif what == "focus":
        x.XSetInputFocus(display, window, 2, 0)  # RevertToParent
    elif what == "hide":
        x.XUnmapWindow(display, window)
    elif what == "show":
        x.XMapWindow(display, window)
    else:
        sys.exit(f"unknown request {what}")
    x.XSync(display, 0)


def window_updates(x, display, window, seconds, quiet):
    """Yields the time (seconds since the start) of each update of the window within `seconds`; with `quiet`, it
    ends as soon as that long has passed without one."""
    damage_lib = ctypes.cdll.LoadLibrary("libXdamage.so.1")
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    damage_lib.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    if not damage_lib.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        sys.exit("no Damage extension on this display")
    damage_lib.XDamageCreate.restype = ctypes.c_ulong
    damage_lib.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
    damage_lib.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XConnectionNumber.argtypes = [ctypes.c_void_p]
    report_non_empty = 3  # one event, then none until the damage is collected
    damage = damage_lib.XDamageCreate(display, window, report_non_empty)
    damage_lib.XDamageSubtract(display, damage, 0, 0)
    x.XSync(display, 0)
    event = (ctypes.c_long * 32)()
    # What the new damage object reported of the window as it was before the count starts.
    while x.XPending(display):
        x.XNextEvent(display, event)
    start = time.monotonic()
    last = 0.0
    while True:
        now = time.monotonic() - start
        left = seconds - now
        if quiet is not None:
            left = min(left, last + quiet - now)
        if left <= 0:
            return
        if not x.XPending(display):
            select.select([x.XConnectionNumber(display)], [], [], left)
            continue
        x.XNextEvent(display, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] == event_base.value:
            last = time.monotonic() - start
            yield last
            damage_lib.XDamageSubtract(display, damage, 0, 0)
            x.XSync(display, 0)

if __name__ == "__main__":
    main()
