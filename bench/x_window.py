#!/usr/bin/env python3
"""Puts the program's window in the background, back in front, hides it or shows it again, on an X display
without a window manager (the benchmark's Xvfb), through Xlib itself, so the page sees the window lose its
focus or its visibility as it would on a desktop.

usage: x_window.py DISPLAY unfocus|focus|hide|show
"""

import ctypes
import sys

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


if __name__ == "__main__":
    main()
