#!/usr/bin/env python3
"""The real program on a real X server (Xvfb, no window manager).

Starts its own Xvfb and runs the program twice there, with a settings
folder of its own, as a user would:

1. with an empty project file on the command line: the new-project dialog
   comes (Enter takes the preset chosen), the project is saved from the
   File menu and the program quits from it (Alt+F, S; Alt+F, Q);
2. with the saved project on the command line: it opens with no question,
   the screen is grabbed into the screenshot file, and the program quits
   from the File menu by keyboard;
3. the same with Caps Lock held down while it starts: it starts with no
   project (the way out of a project that cannot be opened).

    montaq_on_x_server.py <montaq> <screenshot.png>

Fails when the main window shows a single colour (nothing painted), when
the project was not saved or not opened, when the program does not end by
itself within QUIT_SECONDS of the keys, or ends with a non-zero code.
Exits 77 (skipped) when Xvfb or xdotool is not installed.
"""
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "ui"))
import demo_on_x_server as xshot  # noqa: E402  the screen grab and the painted-window check

SETTLE_SECONDS = 3.0   # with Caps Lock held, for a project that should not open
WAIT_SECONDS = 60.0
KEY_SECONDS = 0.8      # after a key that opens nothing the test can see
MENU_SECONDS = 10.0    # at most, for the menu a key opens
QUIT_SECONDS = 20.0
SAVE_ATTEMPTS = 3


class Failed(Exception):
    pass


def start_xvfb(xvfb):
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    while not number.endswith(b"\n"):
        part = os.read(read_fd, 16)
        if not part:
            raise Failed("Xvfb did not start")
        number += part
    os.close(read_fd)
    return server, ":" + number.decode().strip()


class Session:
    """One run of the program on the display."""

    def __init__(self, program, project, env, x, display):
        self.env, self.x, self.display = env, x, display
        self.app = subprocess.Popen([program, project], env=env)

    def windows(self):
        return xshot.top_levels(self.x, self.display)

    def wait_for(self, what, test):
        start = time.monotonic()
        while time.monotonic() - start < WAIT_SECONDS:
            if self.app.poll() is not None:
                raise Failed("the program ended with %d while waiting for %s"
                             % (self.app.returncode, what))
            found = test(self.windows())
            if found:
                return found
            time.sleep(0.2)
        raise Failed("%s did not appear: %s" % (what, self.windows()))

    def keys(self, window_name, *keys):
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", window_name],
                             env=self.env, capture_output=True, text=True).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], env=self.env)
        for i, k in enumerate(keys):
            before = self.windows()
            subprocess.run(["xdotool", "key", k], env=self.env)
            if k.startswith("alt+"):
                # A menu opens: the next key goes to it once it is shown.
                start = time.monotonic()
                while time.monotonic() - start < MENU_SECONDS:
                    if self.app.poll() is not None or len(self.windows()) > len(before):
                        break
                    time.sleep(0.05)
            elif i + 1 < len(keys) or k == "Escape":
                time.sleep(KEY_SECONDS)
            # After the last key the caller waits for what it should do.

    def quit_by_menu(self, window_name):
        code = None
        for attempt in range(SAVE_ATTEMPTS):
            if attempt:
                self.keys(window_name, "Escape", "Escape")
            self.keys(window_name, "alt+f", "q")
            try:
                code = self.app.wait(QUIT_SECONDS)
                break
            except subprocess.TimeoutExpired:
                pass
        if code is None:
            raise Failed("the program did not quit within %d seconds of Alt+F, Q" % QUIT_SECONDS)
        if code != 0:
            raise Failed("the program ended with %d" % code)

    def end(self):
        if self.app.poll() is None:
            self.app.kill()
            self.app.wait()


class HeldKey:
    """A key held down on the display (through XTest) until release()."""

    CAPS_LOCK = 0xFFE5

    def __init__(self, display_name, keysym):
        x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11 = x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        self.display = ctypes.c_void_p(x11.XOpenDisplay(display_name.encode()))
        self.keycode = x11.XKeysymToKeycode(self.display, ctypes.c_ulong(keysym))
        self.xtst.XTestFakeKeyEvent(self.display, self.keycode, 1, 0)
        x11.XFlush(self.display)

    def release(self):
        self.xtst.XTestFakeKeyEvent(self.display, self.keycode, 0, 0)
        self.x11.XFlush(self.display)
        self.x11.XCloseDisplay(self.display)


def main_window(name_part):
    def test(windows):
        big = [w for w in windows if w[3] >= 300 and w[4] >= 200 and name_part in w[0]]
        return max(big, key=lambda w: w[3] * w[4]) if big else None
    return test


def run(program, shot, env, x, display, folder, display_name):
    project = os.path.join(folder, "Smoke.mtq")
    open(project, "wb").close()

    # 1. A new project in the empty file, saved, then quit.
    first = Session(program, project, env, x, display)
    try:
        first.wait_for("the new-project dialog",
                       lambda ws: [w for w in ws if w[0] == "New Project"])
        first.keys("New Project", "Return")
        window = first.wait_for("the main window with the new project", main_window("Smoke.mtq"))
        # A loaded machine can take the keys before the menu bar is ready
        # for them: the menu is tried again (after Escape) until the file
        # is written.
        for attempt in range(SAVE_ATTEMPTS):
            if attempt:
                first.keys(window[0], "Escape", "Escape")
            first.keys(window[0], "alt+f", "s")
            deadline = time.monotonic() + WAIT_SECONDS / SAVE_ATTEMPTS
            while os.path.getsize(project) == 0 and time.monotonic() < deadline:
                time.sleep(0.2)
            if os.path.getsize(project) > 0:
                break
        if os.path.getsize(project) == 0:
            raise Failed("the project was not saved")
        first.quit_by_menu(window[0])
    finally:
        first.end()

    # 2. The saved project given on the command line opens with no question.
    second = Session(program, project, env, x, display)
    try:
        window = second.wait_for("the main window with the project", main_window("Smoke.mtq"))

        def alive():
            if second.app.poll() is not None:
                raise Failed("the program ended with %d while painting" % second.app.returncode)
        windows, rows = xshot.settle(x, display, 1280, 1024, alive)
        xshot.write_png(shot, rows)
        print("screenshot: " + shot)
        for w in windows:
            print("window %s: %dx%d at %d,%d" % (w[0], w[3], w[4], w[1], w[2]))
        if len(windows) != 1:
            raise Failed("the project did not open by itself: %s" % windows)
        bad = xshot.unpainted(windows, rows)
        if bad:
            raise Failed("unpainted: " + "; ".join(bad))
        second.quit_by_menu(window[0])
    finally:
        second.end()

    # 3. Caps Lock held while it starts: no project, although one is named.
    caps = HeldKey(display_name, HeldKey.CAPS_LOCK)
    third = Session(program, project, env, x, display)
    try:
        window = third.wait_for("the main window", main_window("Montaq"))
        time.sleep(SETTLE_SECONDS)
        caps.release()
        caps = None
        names = [w[0] for w in third.windows()]
        if any("Smoke.mtq" in n for n in names):
            raise Failed("Caps Lock held, yet the project opened: %s" % names)
        third.quit_by_menu(window[0])
    finally:
        if caps is not None:
            caps.release()
        third.end()
    print("made, saved, reopened, skipped with Caps Lock, and quit by the File menu")


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, shot = sys.argv[1], sys.argv[2]
    xvfb = shutil.which("Xvfb")
    if xvfb is None or shutil.which("xdotool") is None:
        print("Xvfb or xdotool is not installed: skipped")
        return 77
    server, name = start_xvfb(xvfb)
    folder = tempfile.mkdtemp(prefix="montaq-smoke-")
    try:
        env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb",
                   MONTAQ_CONFIG_HOME=os.path.join(folder, "settings"),
                   XDG_DATA_HOME=os.path.join(folder, "data"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"))
        x = xshot.load_x11()
        display = x.XOpenDisplay(name.encode())
        if not display:
            raise Failed("cannot open display " + name)
        try:
            run(program, shot, env, x, display, folder, name)
        finally:
            x.XCloseDisplay(display)
        return 0
    except Failed as e:
        print(e)
        return 1
    finally:
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
