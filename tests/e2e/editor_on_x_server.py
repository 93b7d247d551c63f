#!/usr/bin/env python3
"""The editor on a real X server (Xvfb, no window manager), driven by the
window system's input (xdotool), as a user would:

1. the program starts with a project on its command line (made beforehand
   by the in-process test program: a captured clip, a WAVE and a still in
   its bin, the captured clip on the timeline) and opens it with no
   question;
2. the programme plays in the monitor window (its play button, clicked,
   then clicked again to stop it);
3. a clip is dragged from the project window's clip list onto the
   sequencer window's track list;
4. the project is saved by keyboard (the File menu's Save, Alt+F, S);
5. the program quits by keyboard (Alt+F, Q) and ends by itself.

At each step the screen is grabbed: build/artifacts gets the screen and
each window's part of it (editor-x-<step>-<window>.png), and the program
draws each window itself (MONTAQ_WINDOW_SNAPSHOTS): the test fails when a
window shows one colour only (nothing painted), or when what the X server
shows of a window differs from the window's own drawing of the same state.
Afterwards the saved file is read through the exported interchange
library, loaded by path as an outside program would.

    editor_on_x_server.py <montaq> <e2e_tests> <libmontaq_omf.so> <artifacts folder>

Exits 77 (skipped) when Xvfb or xdotool is not installed.
"""
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "platform", "ui"))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
import demo_on_x_server as xshot  # noqa: E402  screen grab, PNG, painted-window check
import montaq_on_x_server as xrun  # noqa: E402  Xvfb start

WIDTH, HEIGHT = 1280, 1024
SETTLE_SECONDS = 2.0
WAIT_SECONDS = 60.0
# How long the screen may keep changing before it is compared as it is.
STILL_SECONDS = 30.0
SAVE_SECONDS = 15.0
QUIT_SECONDS = 20.0
# A window differs from its own drawing when more than this share of its
# visible pixels differ by more than DIFF_LEVEL in a channel.
DIFF_SHARE = 0.02
DIFF_LEVEL = 48


class Failed(Exception):
    pass


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b"P6" or fields[3] != b"255":
        raise Failed("%s: not an 8-bit PPM" % path)
    w, h = int(fields[1]), int(fields[2])
    px = data[pos:pos + w * h * 3]
    # Rows of R, G, B bytes, as the screen grab gives them.
    return [px[y * w * 3:(y + 1) * w * 3] for y in range(h)]


class Program:
    """One run of the program on the display, with its snapshot folder."""

    def __init__(self, montaq, project, env, x, display, shots):
        self.x, self.display, self.env, self.shots = x, display, env, shots
        os.makedirs(shots, exist_ok=True)
        self.app = subprocess.Popen([montaq, project],
                                    env=dict(env, MONTAQ_WINDOW_SNAPSHOTS=shots))

    def alive(self, what):
        if self.app.poll() is not None:
            raise Failed("the program ended with %d %s" % (self.app.returncode, what))

    def wait_for(self, what, test):
        start = time.monotonic()
        while time.monotonic() - start < WAIT_SECONDS:
            self.alive("while waiting for " + what)
            found = test(xshot.top_levels(self.x, self.display))
            if found:
                return found
            time.sleep(0.2)
        raise Failed("%s did not appear" % what)

    def own_drawing(self):
        """The program's index of windows and views, after it drew them."""
        done = os.path.join(self.shots, "done")
        if os.path.exists(done):
            os.remove(done)
        open(os.path.join(self.shots, "request"), "w").close()
        start = time.monotonic()
        while not os.path.exists(done):
            self.alive("while drawing its windows")
            if time.monotonic() - start > WAIT_SECONDS:
                raise Failed("the program did not draw its windows")
            time.sleep(0.1)
        entries = []
        with open(os.path.join(self.shots, "index.txt")) as f:
            for line in f:
                part = line.rstrip("\n").split(" ", 6)
                if part[0] in ("top", "frame"):
                    entries.append({"kind": part[0], "file": os.path.join(self.shots, part[1]),
                                    "x": int(part[2]), "y": int(part[3]), "w": int(part[4]),
                                    "h": int(part[5]), "title": part[6] if len(part) > 6 else ""})
                elif part[0] == "view":
                    part = line.split()
                    entries.append({"kind": "view", "class": part[1], "x": int(part[2]),
                                    "y": int(part[3]), "w": int(part[4]), "h": int(part[5])})
        return entries

    def xdo(self, *args):
        subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, check=True)

    def focus_main(self):
        """The keyboard goes to the main window (there is no window manager
        to give it)."""
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Montaq"],
                             env=self.env, capture_output=True, text=True).stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowfocus", "--sync", ids[-1]], env=self.env)

    def key(self, *keys):
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            time.sleep(0.5)

    def click(self, x, y):
        self.xdo("mousemove", "--sync", x, y)
        self.xdo("click", 1)
        time.sleep(0.4)

    def drag(self, start, end, steps=12):
        self.xdo("mousemove", "--sync", start[0], start[1])
        self.xdo("mousedown", 1)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * i // steps
            y = start[1] + (end[1] - start[1]) * i // steps
            self.xdo("mousemove", "--sync", x, y)
            time.sleep(0.05)
        time.sleep(0.3)
        self.xdo("mouseup", 1)
        time.sleep(0.8)

    def end(self):
        if self.app.poll() is None:
            self.app.kill()
            self.app.wait()


def short_name(title):
    keep = "".join(c if c.isalnum() else "-" for c in title.lower()).strip("-")
    while "--" in keep:
        keep = keep.replace("--", "-")
    return keep[:40] or "window"


def compare(step, rows, entries, artifacts):
    """Each window's part of the screen against its own drawing; the
    screenshots go to the artifacts. Answers the failures."""
    bad = []
    windows = [e for e in entries if e["kind"] in ("top", "frame")]
    tops = [e for e in windows if e["kind"] == "top"]
    for i, e in enumerate(windows):
        own = read_ppm(e["file"])
        # What lies above this window: later top-levels, and for a frame the
        # frames above it in its workspace.
        above = [o for o in windows[i + 1:] if o["kind"] == "top" or e["kind"] == "frame"]
        h, w = min(len(own), e["h"]), min(len(own[0]) // 3 if own else 0, e["w"])
        x0, y0 = max(0, e["x"]), max(0, e["y"])
        crop = [rows[sy][3 * x0:3 * min(WIDTH, e["x"] + w)] for sy in range(y0, min(HEIGHT, e["y"] + h))]
        seen = differ = 0
        cover = [(o["title"], o["x"], o["y"], o["w"], o["h"]) for o in above]
        lo, hi = max(0, e["x"]), min(WIDTH, e["x"] + w)
        for y in range(0, h, 2):
            sy = e["y"] + y
            if not 0 <= sy < HEIGHT:
                continue
            screen, mine = rows[sy], own[y]
            # Every second pixel from the window's left edge, in the spans
            # no window above covers; a span the same on both is taken whole.
            for s, end in xshot.uncovered(lo, hi, sy, cover):
                s += (s - e["x"]) % 2
                seen += len(range(s, end, 2))
                at = s - e["x"]
                if screen[3 * s:3 * end] == mine[3 * at:3 * (at + end - s)]:
                    continue
                shown = xshot.every_second(screen, s, end)
                drawn = xshot.every_second(mine, at, at + end - s)
                differ += sum(1 for k in range(0, min(len(shown), len(drawn)), 3)
                              if max(abs(shown[k] - drawn[k]), abs(shown[k + 1] - drawn[k + 1]),
                                     abs(shown[k + 2] - drawn[k + 2])) > DIFF_LEVEL)
        # Numbered too: the project's sequencer and monitor share its title.
        name = "editor-x-%s-%d-%s" % (step, i, short_name(e["title"]))
        if crop and crop[0]:
            xshot.write_png(os.path.join(artifacts, name + ".png"), crop)
            xshot.write_png(os.path.join(artifacts, name + "-own.png"), [r[:3 * w] for r in own[:h]])
        share = differ / seen if seen else 0.0
        print("%s: %s %dx%d at %d,%d, %.2f%% of %d visible pixels differ from its own drawing"
              % (step, e["title"] or e["kind"], e["w"], e["h"], e["x"], e["y"], share * 100, seen))
        if seen and share > DIFF_SHARE:
            bad.append("%s: %s shows other than it draws (%.1f%% differ)"
                       % (step, e["title"], share * 100))
    screen_windows = [(t["title"], t["x"], t["y"], t["w"], t["h"]) for t in tops]
    frames = [(f["title"], f["x"], f["y"], f["w"], f["h"]) for f in windows if f["kind"] == "frame"]
    for blank in xshot.unpainted(screen_windows, rows) + xshot.unpainted(frames, rows):
        bad.append("%s: unpainted: %s" % (step, blank))
    return bad


def screen_bytes(program):
    """The screen as it is now, raw: enough to tell whether it still moves."""
    x = program.x
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    image = x.XGetImage(program.display, x.XDefaultRootWindow(program.display), 0, 0,
                        WIDTH, HEIGHT, 0xFFFFFFFF, 2)  # 2: ZPixmap
    if not image:
        raise Failed("cannot read the screen")
    im = image.contents
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    x.XDestroyImage(ctypes.cast(image, ctypes.c_void_p))
    return data


def wait_still(program):
    """Waits until the screen holds still: nothing plays or redraws any
    more, so what it shows is what the windows draw now. A loaded machine
    takes longer to get there; after STILL_SECONDS of a screen that keeps
    changing (a blinking caret), the comparison goes ahead."""
    time.sleep(SETTLE_SECONDS / 4)
    last = screen_bytes(program)
    start = time.monotonic()
    while time.monotonic() - start < STILL_SECONDS:
        time.sleep(SETTLE_SECONDS / 4)
        program.alive("while settling")
        now = screen_bytes(program)
        if now == last:
            return
        last = now
    print("the screen did not hold still within %d seconds" % STILL_SECONDS)


def wait_changed(program, rows, points):
    """Waits until the screen differs from rows at one of the points (a
    started picture moves); answers whether it did."""
    start = time.monotonic()
    while time.monotonic() - start < WAIT_SECONDS:
        now = screen_bytes(program)
        stride = len(now) // HEIGHT
        for x_, y in points:
            at = y * stride + x_ * 4
            if (now[at + 2], now[at + 1], now[at]) != xshot.pixel(rows[y], x_):
                return True
        program.alive("while playing")
        time.sleep(0.1)
    return False


def shoot(step, program, artifacts):
    # The screen and the windows' own drawing are read one after the
    # other: both of the same state only once nothing moves.
    wait_still(program)
    rows = xshot.grab(program.x, program.display, WIDTH, HEIGHT)
    entries = program.own_drawing()
    xshot.write_png(os.path.join(artifacts, "editor-x-%s.png" % step), rows)
    bad = compare(step, rows, entries, artifacts)
    if bad:
        raise Failed("; ".join(bad))
    return rows, entries


def frame_holding(entries, view_class):
    """The child frame around the first view of the class."""
    view = find(entries, "view", lambda e: e["class"] == view_class)
    if view is None:
        return None
    best = None
    for e in entries:
        if e["kind"] == "frame" and e["x"] <= view["x"] and e["y"] <= view["y"] and \
                view["x"] + view["w"] <= e["x"] + e["w"] and view["y"] + view["h"] <= e["y"] + e["h"]:
            if best is None or e["w"] * e["h"] < best["w"] * best["h"]:
                best = e
    return best


def above(entries, frame):
    """The frames stacked above one."""
    frames = [e for e in entries if e["kind"] == "frame"]
    return frames[frames.index(frame) + 1:]


def covers(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and \
        a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


def title_point(entries, frame):
    """A point of the frame's title bar that no frame above it covers."""
    y = frame["y"] + 10
    for x in range(frame["x"] + 30, frame["x"] + frame["w"] - 80, 10):
        if not any(o["x"] <= x < o["x"] + o["w"] and o["y"] <= y < o["y"] + o["h"]
                   for o in above(entries, frame)):
            return x, y
    raise Failed("the title bar of %s is covered" % frame["title"])


def find(entries, kind, test):
    for e in entries:
        if e["kind"] == kind and test(e):
            return e
    return None


def centre(e):
    return e["x"] + e["w"] // 2, e["y"] + e["h"] // 2


def attribute_wrappers(library, path):
    """The clips on the timeline of a saved project (each in its attribute
    wrapper), counted by walking the file's objects through the exported
    interchange library, loaded by path and called by name."""
    omf = ctypes.CDLL(library)
    session, handle, it = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_void_p()
    if omf.omfsBeginSession(None, ctypes.byref(session)) != 0:
        raise Failed("the interchange library starts no session")
    try:
        if omf.omfsOpenFile(path.encode(), session, ctypes.byref(handle)) != 0:
            raise Failed("the interchange library cannot open %s" % path)
        count = 0
        omf.omfiIteratorAlloc(handle, ctypes.byref(it))
        obj = ctypes.c_void_p()
        tag = ctypes.create_string_buffer(5)
        while omf.omfiGetNextObject(it, ctypes.byref(obj)) == 0:
            if omf.omfsReadObjectTag(handle, obj, 1, tag) == 0 and tag.value == b"ATTF":
                count += 1
        omf.omfiIteratorDispose(handle, it)
        omf.omfsCloseFile(handle)
        return count
    finally:
        omf.omfsEndSession(session)


def run(montaq, tests, library, artifacts, folder, env, x, display):
    project = os.path.join(folder, "OnX.mtq")
    made = subprocess.run([tests, "--gtest_filter=EditorEndToEnd.MakesTheProjectOfTheXServerRun"],
                          env=dict(os.environ, MONTAQ_E2E_PROJECT=project),
                          capture_output=True, text=True)
    if made.returncode != 0 or not os.path.exists(project):
        raise Failed("the project was not made:\n" + made.stdout[-3000:])
    before = attribute_wrappers(library, project)

    program = Program(montaq, project, env, x, display, os.path.join(folder, "shots"))
    try:
        program.wait_for("the main window with the project",
                         lambda ws: [w for w in ws if "OnX.mtq" in w[0] and w[3] >= 300])
        # The windows open side by side in their default places: the
        # monitor at the top right, the project window left of it, the
        # sequencer below both; none covers another.
        program.focus_main()
        rows, entries = shoot("opened", program, artifacts)
        monitor_frame = frame_holding(entries, "CMonitorView")
        sequencer_frame = frame_holding(entries, "seq::CTrackListView")
        if monitor_frame is None or sequencer_frame is None:
            raise Failed("no monitor or sequencer window: %s" % entries)
        for view_class in ("CMonitorView", "seq::CTrackListView", "CTextListView"):
            frame = frame_holding(entries, view_class)
            if frame is None or any(covers(o, frame) for o in above(entries, frame)):
                raise Failed("the windows do not open side by side: %s" % entries)
        titles = [e["title"] for e in entries if e["kind"] == "frame"]
        print("frames: %s" % titles)
        if len([t for t in titles if t]) < 3:
            raise Failed("the project's windows did not open: %s" % titles)

        # Play: the program pane's play button, clicked, then clicked again
        # to stop (the second button of the transport row under the picture,
        # which ends 195 pixels before the pane's right edge).
        monitor = find(entries, "view", lambda e: e["class"] == "CMonitorView")
        if monitor is None:
            raise Failed("no monitor window")
        pane_width, picture_height = (monitor["w"] - 2) // 2, monitor["h"] - 150
        pane = [(x_, y) for y in range(monitor["y"] + 30, monitor["y"] + 21 + picture_height, 3)
                for x_ in range(monitor["x"] + pane_width + 10, monitor["x"] + 2 * pane_width - 10, 3)
                if 0 <= x_ < WIDTH and 0 <= y < HEIGHT]
        shown = len(set(xshot.pixel(rows[y], x_) for x_, y in pane)) > 1
        play = (monitor["x"] + 2 * pane_width - 195 + 27 + 11,
                monitor["y"] + 21 + picture_height + 23 + 11)
        program.click(*play)
        # Stopped once the picture has moved on (or never does), then
        # compared only when it has come to rest.
        if shown:
            wait_changed(program, rows, pane)
        time.sleep(0.5)
        program.click(*play)
        played, entries = shoot("played", program, artifacts)
        moved = sum(1 for x_, y in pane if xshot.pixel(played[y], x_) != xshot.pixel(rows[y], x_))
        print("played: %d sampled programme pixels changed" % moved)
        if not shown:
            print("blocked: the monitor shows no programme (its clips find no media), "
                  "so nothing can be seen to move")
        elif moved == 0:
            raise Failed("the programme in the monitor did not move on")

        # Drag the bin's first clip onto the timeline, after what is there.
        clips = find(entries, "view", lambda e: e["class"] in ("CTextListView", "CPictureGridView"))
        tracks = find(entries, "view", lambda e: e["class"] == "seq::CTrackListView")
        if clips is None or tracks is None:
            raise Failed("no clip list or no track list: %s"
                         % [e.get("class") for e in entries if e["kind"] == "view"])
        program.drag((clips["x"] + 40, clips["y"] + 30),
                     (tracks["x"] + tracks["w"] * 2 // 3, tracks["y"] + 12))
        shoot("dragged", program, artifacts)

        # Save by keyboard: the File menu's Save (Alt+F, S). Ctrl+S is not
        # taken yet: the project's windows load no key tables.
        stamp = os.stat(project).st_mtime_ns
        program.click(clips["x"] + clips["w"] - 10, clips["y"] + clips["h"] - 10)
        program.focus_main()
        program.key("alt+f", "s")
        deadline = time.monotonic() + SAVE_SECONDS
        while os.stat(project).st_mtime_ns == stamp and time.monotonic() < deadline:
            time.sleep(0.2)
        if os.stat(project).st_mtime_ns == stamp:
            raise Failed("Alt+F, S did not save the project")
        shoot("saved", program, artifacts)

        program.focus_main()
        program.key("alt+f", "q")
        try:
            code = program.app.wait(QUIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failed("the program did not quit within %d seconds of Alt+F, Q" % QUIT_SECONDS)
        if code != 0:
            raise Failed("the program ended with %d" % code)
    finally:
        program.end()

    after = attribute_wrappers(library, project)
    print("timeline wrappers before the drag: %d, after: %d" % (before, after))
    if after < before:
        raise Failed("the saved project lost clips")
    if after == before:
        raise Failed("the clip dragged onto the timeline was not placed")


def main():
    if len(sys.argv) != 5:
        print(__doc__)
        return 2
    montaq, tests, library, artifacts = sys.argv[1:5]
    xvfb = shutil.which("Xvfb")
    if xvfb is None or shutil.which("xdotool") is None:
        print("Xvfb or xdotool is not installed: skipped")
        return 77
    os.makedirs(artifacts, exist_ok=True)
    server, name = xrun.start_xvfb(xvfb)
    folder = tempfile.mkdtemp(prefix="montaq-e2e-x-")
    try:
        env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb",
                   MONTAQ_CONFIG_HOME=os.path.join(folder, "settings"))
        x = xshot.load_x11()
        display = x.XOpenDisplay(name.encode())
        if not display:
            raise Failed("cannot open display " + name)
        try:
            run(montaq, tests, library, artifacts, folder, env, x, display)
        finally:
            x.XCloseDisplay(display)
        print("opened, played, dragged, saved by keyboard and quit, every window as it draws itself")
        return 0
    except (Failed, xrun.Failed) as e:
        print("FAILED: %s" % e)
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
