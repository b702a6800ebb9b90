#!/usr/bin/env python3
"""Times tig's first screen: from starting tig in a pseudo-terminal (200 x 50) until the screen it has
written holds the first commit's subject. Answers one line of JSON with the times in milliseconds.

usage: tig_first_screen.py REPO SUBJECT [RUNS [TIG_ARGUMENT...]]
"""

import fcntl
import json
import os
import pty
import re
import select
import signal
import struct
import sys
import tempfile
import termios
import time

# Cursor-forward moves stand for the blanks they skip; every other control sequence draws no text.
FORWARD = re.compile(rb"\x1b\[(\d*)C")
CONTROL = re.compile(rb"\x1b\[[0-9;?]*[ -/]*[@-~]|\x1b[()][0-9A-Za-z]|\x1b[=>78]|[\x00-\x08\x0e-\x1f]")


def screen_text(raw):
    text = FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), raw)
    return CONTROL.sub(b"", text)


def once(repo, subject, home, tig_args=()):
    env = dict(os.environ, TERM="xterm-256color", HOME=home, GIT_CONFIG_NOSYSTEM="1", LINES="50", COLUMNS="200")
    started = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(sys.stdout.fileno(), termios.TIOCSWINSZ, struct.pack("HHHH", 50, 200, 0, 0))
        os.chdir(repo)
        os.execvpe("tig", ["tig", *tig_args], env)
    raw = b""
    seen = None
    deadline = started + 120
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            raw += chunk
            if subject in screen_text(raw):
                seen = time.monotonic()
                break
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(fd)
    if seen is None:
        sys.exit(f"tig's screen never showed {subject!r}; it showed: {screen_text(raw)[-400:]!r}")
    return (seen - started) * 1000


def main():
    repo, subject = sys.argv[1], sys.argv[2].encode()
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    tig_args = sys.argv[4:]  # e.g. --all, which walks every ref as the graph does
    with tempfile.TemporaryDirectory() as home:  # no ~/.tigrc of the user's
        times = [once(repo, subject, home, tig_args) for _ in range(runs)]
    print(json.dumps({"runs": times}))


if __name__ == "__main__":
    main()
