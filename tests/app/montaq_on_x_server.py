#!/usr/bin/env python3
"""The real program on a real X server (Xvfb, no window manager).

Starts its own Xvfb, starts the program there with a settings folder of its
own (and the project given, if any), waits until the main window is mapped
and has had time to paint, takes a screenshot, then quits the program
through its File menu by keyboard (Alt+F, Q) and waits for it to end by
itself.

    montaq_on_x_server.py <montaq> <screenshot.png> [project]

Fails when the main window shows a single colour (nothing painted), when
the program does not end within QUIT_SECONDS of the keys, or ends with a
non-zero code. Exits 77 (skipped) when Xvfb or xdotool is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "ui"))
import demo_on_x_server as xshot  # noqa: E402  the screen grab and the painted-window check

SETTLE_SECONDS = 3.0
WAIT_SECONDS = 60.0
QUIT_SECONDS = 20.0


def start_xvfb(xvfb):
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp"], pass_fds=(write_fd,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        part = os.read(read_fd, 16)
        if not part:
            raise RuntimeError("Xvfb did not start")
        number += part
    os.close(read_fd)
    return server, ":" + number.decode().strip()


def main_window(x, display):
    """The program's main window: the largest viewable top-level."""
    windows = xshot.top_levels(x, display)
    big = [w for w in windows if w[3] >= 300 and w[4] >= 200]
    return max(big, key=lambda w: w[3] * w[4]) if big else None


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    program, shot = sys.argv[1], sys.argv[2]
    project = sys.argv[3] if len(sys.argv) == 4 else None
    xvfb, xdotool = shutil.which("Xvfb"), shutil.which("xdotool")
    if xvfb is None or xdotool is None:
        print("Xvfb or xdotool is not installed: skipped")
        return 77
    server, name = start_xvfb(xvfb)
    app = None
    settings = tempfile.mkdtemp(prefix="montaq-smoke-")
    try:
        env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb", MONTAQ_CONFIG_HOME=settings)
        app = subprocess.Popen([program] + ([project] if project else []), env=env)
        x = xshot.load_x11()
        display = x.XOpenDisplay(name.encode())
        if not display:
            raise RuntimeError("cannot open display " + name)
        start = time.monotonic()
        window = None
        while time.monotonic() - start < WAIT_SECONDS:
            if app.poll() is not None:
                raise RuntimeError("the program ended with %d before its window showed"
                                   % app.returncode)
            window = main_window(x, display)
            if window is not None:
                break
            time.sleep(0.2)
        if window is None:
            raise RuntimeError("the main window did not appear")
        time.sleep(SETTLE_SECONDS)
        windows = xshot.top_levels(x, display)
        rows = xshot.grab(x, display, 1280, 1024)
        xshot.write_png(shot, rows)
        print("screenshot: " + shot)
        for w in windows:
            print("window %s: %dx%d at %d,%d" % (w[0], w[3], w[4], w[1], w[2]))
        bad = xshot.unpainted(windows, rows)
        x.XCloseDisplay(display)
        if bad:
            print("unpainted: " + "; ".join(bad))
            return 1

        # Quit through the File menu by keyboard. Without a window manager
        # the keyboard goes where the focus is put.
        keys = dict(env)
        ids = subprocess.run([xdotool, "search", "--onlyvisible", "--name", window[0]], env=keys,
                             capture_output=True, text=True).stdout.split()
        if ids:
            subprocess.run([xdotool, "windowfocus", "--sync", ids[-1]], env=keys)
        subprocess.run([xdotool, "key", "--delay", "300", "alt+f"], env=keys)
        time.sleep(1.0)
        subprocess.run([xdotool, "key", "q"], env=keys)
        try:
            code = app.wait(QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            print("the program did not quit within %d seconds of Alt+F, Q" % QUIT_SECONDS)
            return 1
        if code != 0:
            print("the program ended with %d" % code)
            return 1
        print("quit by the File menu")
        return 0
    finally:
        for p in (app, server):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(settings, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
