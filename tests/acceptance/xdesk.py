"""The desk a user sits at: an Xvfb screen with a window manager, real input
through xdotool, and screenshots read in one request.

Windows are found by their titles (xdotool search) and their geometry;
points inside the program's child frames come from the program's own list
of its windows and views (MONTAQ_WINDOW_SNAPSHOTS), which gives each one's
screen rectangle.
"""
import ctypes
import ctypes.util
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import time
import zlib

from costs import COSTS, Measured, children_cpu

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "platform", "ui"))
from demo_on_x_server import XWindowAttributes  # noqa: E402  Xlib's window attributes

WIDTH, HEIGHT = 1920, 1080


def keep_big_buffers():
    """A screen read makes buffers of megabytes (the X library's, and the
    pictures made from them); by default each is fresh memory from the
    kernel, given back when freed, and the page faults of touching it cost
    twenty times the read itself. Kept in this process's heap, they are
    used again."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6")
    m_trim_threshold, m_mmap_threshold = -1, -3
    libc.mallopt(m_mmap_threshold, 1 << 28)
    libc.mallopt(m_trim_threshold, 1 << 29)


class Failed(Exception):
    pass


class Skipped(Exception):
    """A step the program offers no way to take yet."""


def missing_tools():
    return [t for t in ("Xvfb", "xdotool") if shutil.which(t) is None]


def wait_until(what, test, seconds=20.0, step=0.1, alive=None):
    """Polls test() until it answers something true; fails after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        if alive is not None:
            alive(what)
        found = test()
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failed("%s: not seen within %.0f s" % (what, seconds))
        time.sleep(step)


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


CLIENT_MESSAGE = 33
STRUCTURE_NOTIFY, SUBSTRUCTURE_NOTIFY, SUBSTRUCTURE_REDIRECT = 1 << 17, 1 << 19, 1 << 20


class Screen:
    """Xvfb at 1920x1080 and a light window manager on it."""

    def __init__(self, folder):
        read_fd, write_fd = os.pipe()
        self.server = Measured(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        COSTS.track(self.server, "xvfb")
        os.close(write_fd)
        number = b""
        while not number.endswith(b"\n"):
            part = os.read(read_fd, 16)
            if not part:
                raise Failed("Xvfb did not start")
            number += part
        os.close(read_fd)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.wm = None
        wm = shutil.which("openbox")
        if wm:
            self.wm = COSTS.track(Measured([wm, "--sm-disable"], env=dict(self.env, HOME=folder),
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL),
                                  "wm")
            wait_until("the window manager", lambda: self.xdo_status("get_num_desktops") == 0)
        keep_big_buffers()
        self.x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(self.name.encode())
        if not self.display:
            raise Failed("cannot open display " + self.name)
        self._open_peer_line()

    def _open_peer_line(self):
        """A second connection, for the round trips through the program
        (taken()): it hears the answers the program sends to the root
        window; the first one reads the screen and hears nothing."""
        x, c = self.x, ctypes
        x.XInternAtom.restype = c.c_ulong
        x.XInternAtom.argtypes = [c.c_void_p, c.c_char_p, c.c_int]
        x.XSelectInput.argtypes = [c.c_void_p, c.c_ulong, c.c_long]
        x.XSendEvent.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_long, c.c_void_p]
        x.XPending.argtypes = [c.c_void_p]
        x.XNextEvent.argtypes = [c.c_void_p, c.c_void_p]
        x.XFlush.argtypes = [c.c_void_p]
        x.XSync.argtypes = [c.c_void_p, c.c_int]
        x.XConnectionNumber.argtypes = [c.c_void_p]
        x.XGetInputFocus.argtypes = [c.c_void_p, c.POINTER(c.c_ulong), c.POINTER(c.c_int)]
        x.XSetInputFocus.argtypes = [c.c_void_p, c.c_ulong, c.c_int, c.c_ulong]
        x.XQueryTree.argtypes = [c.c_void_p, c.c_ulong, c.POINTER(c.c_ulong),
                                 c.POINTER(c.c_ulong), c.POINTER(c.POINTER(c.c_ulong)),
                                 c.POINTER(c.c_uint)]
        x.XGetWindowAttributes.argtypes = [c.c_void_p, c.c_ulong, c.POINTER(XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [c.c_void_p, c.c_ulong, c.c_ulong, c.c_int, c.c_int,
                                            c.POINTER(c.c_int), c.POINTER(c.c_int),
                                            c.POINTER(c.c_ulong)]
        x.XGetWindowProperty.argtypes = [c.c_void_p, c.c_ulong, c.c_ulong, c.c_long, c.c_long,
                                         c.c_int, c.c_ulong, c.POINTER(c.c_ulong),
                                         c.POINTER(c.c_int), c.POINTER(c.c_ulong),
                                         c.POINTER(c.c_ulong),
                                         c.POINTER(c.POINTER(c.c_ubyte))]
        # A window gone meanwhile (the program ended, a dialog closed) is
        # an error the X library would end this process for by default.
        handler = c.CFUNCTYPE(c.c_int, c.c_void_p, c.c_void_p)
        self.x_errors = 0

        def ignore(_display, _error):
            self.x_errors += 1
            return 0
        self._ignore_errors = handler(ignore)
        x.XSetErrorHandler.argtypes = [handler]
        x.XSetErrorHandler(self._ignore_errors)
        self.line = x.XOpenDisplay(self.name.encode())
        if not self.line:
            raise Failed("cannot open display " + self.name)
        self.protocols = x.XInternAtom(self.line, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.line, b"_NET_WM_PING", 0)
        self.root = x.XDefaultRootWindow(self.line)
        self.net_wm_name = x.XInternAtom(self.line, b"_NET_WM_NAME", 0)
        self.utf8 = x.XInternAtom(self.line, b"UTF8_STRING", 0)
        self.active = x.XInternAtom(self.line, b"_NET_ACTIVE_WINDOW", 0)
        x.XSelectInput(self.line, self.root, STRUCTURE_NOTIFY | SUBSTRUCTURE_NOTIFY)
        x.XSync(self.line, 0)
        self.peer = None  # a window of the program's, set by the session
        self.find_peer, self.peer_sought = None, 0.0  # how the session finds one
        self.running = None  # whether the program runs, when the session says
        self.waits = {}  # how often input was seen taken, and in how long
        self.pings = 0
        self.last_click = (None, 0.0)

    def _round_trip(self, wid, seconds):
        """One ping to a window of the program and its answer: the program
        has read every event the X server sent it before the ping."""
        self.pings += 1
        stamp = 0x5E55_0000 + self.pings
        event = _Event()
        m = event.xclient
        m.type, m.window, m.message_type, m.format = CLIENT_MESSAGE, wid, self.protocols, 32
        m.data[0], m.data[1], m.data[2] = self.ping, stamp, wid
        errors = self.x_errors
        self.x.XSendEvent(self.line, wid, 0, 0, ctypes.byref(event))
        self.x.XFlush(self.line)
        fd = self.x.XConnectionNumber(self.line)
        deadline = time.monotonic() + seconds
        reply = _Event()
        while True:
            while self.x.XPending(self.line):
                self.x.XNextEvent(self.line, ctypes.byref(reply))
                r = reply.xclient
                if reply.type == CLIENT_MESSAGE and r.window == self.root and \
                        r.data[0] == self.ping and r.data[1] == stamp:
                    return True
            if self.x_errors != errors:  # no such window (any more)
                return False
            if self.running is not None and not self.running():  # (quit)
                return False
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            select.select([fd], [], [], min(left, 0.05))

    def taken(self, wid=None, fallback=0.25, seconds=3.0):
        """Waits until the program has taken the input sent so far: two
        round trips, the second sent once the first is answered, so that
        the program came back to its event loop in between (the input read
        the first time is handled, and what it opens, a menu or a dialog,
        is shown). Without a window of the program to ask, or when the
        program does not answer in time (busy, or the window gone), the
        fixed pause it replaces."""
        t0 = time.monotonic()
        if self.peer is None and self.find_peer is not None and t0 > self.peer_sought + 1.0:
            self.peer_sought = t0
            self.peer = self.find_peer()
        # The main window when there is one: it outlives every dialog, whose
        # window may be gone before it answers.
        wid = int(self.peer or wid or 0)
        if not wid or not (self._round_trip(wid, seconds) and self._round_trip(wid, seconds)):
            if wid:
                print("no answer from the program's window %s in %.1f s: a fixed pause instead"
                      % (wid, time.monotonic() - t0), flush=True)
            if wid == self.peer:
                self.peer = None  # until the session names one again
            time.sleep(fallback)
            self.waits["paused"] = self.waits.get("paused", 0) + 1
            self.waits["paused s"] = self.waits.get("paused s", 0) + time.monotonic() - t0
            return False
        self.waits["taken"] = self.waits.get("taken", 0) + 1
        self.waits["taken s"] = self.waits.get("taken s", 0) + time.monotonic() - t0
        return True

    def input_focus(self):
        focus, revert = ctypes.c_ulong(), ctypes.c_int()
        self.x.XGetInputFocus(self.line, ctypes.byref(focus), ctypes.byref(revert))
        return focus.value

    def close(self):
        if self.display:
            self.x.XCloseDisplay(self.display)
            self.display = None
        if getattr(self, "line", None):
            self.x.XCloseDisplay(self.line)
            self.line = None
        for p in (self.wm, self.server):
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    # -- input ---------------------------------------------------------------

    def run_xdotool(self, args):
        before = children_cpu()
        r = subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env,
                           capture_output=True, text=True)
        COSTS.xdotool += children_cpu() - before
        COSTS.xdotool_runs += 1
        COSTS.xdotool_by[str(args[0])] = COSTS.xdotool_by.get(str(args[0]), 0) + 1
        return r

    def xdo_status(self, *args):
        return self.run_xdotool(args).returncode

    def xdo(self, *args, check=True):
        t0 = time.monotonic()
        r = self.run_xdotool(args)
        if time.monotonic() - t0 > 1.0:
            print("SLOW xdotool %s: %.1f s" % (args[:3], time.monotonic() - t0), flush=True)
        if check and r.returncode != 0:
            raise Failed("xdotool %s: %s" % (" ".join(map(str, args)), r.stderr.strip()))
        return r.stdout

    # A button's Alt+letter clicks it when a timer ends, this long after
    # the key (the button shows pressed meanwhile).
    MNEMONIC_CLICK = 0.15

    def key(self, *keys, pause=None):
        # Each key taken before the next (a menu or dialog a key opens has
        # come up, and takes the next key); what a key changes is waited on
        # by the steps themselves. A step may ask for a fixed pause instead.
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            sent = time.monotonic()
            if pause is not None:
                time.sleep(pause)
                continue
            if k.lower().startswith("alt+") and k.lower() != "alt+f4":
                time.sleep(max(0.0, sent + self.MNEMONIC_CLICK - time.monotonic()))
            self.taken()

    def type(self, text):
        self.xdo("type", "--delay", 8, "--", text)  # (text may start with -)

    def move(self, x, y):
        # --sync waits for the pointer to move: not asked when it is there.
        where = (int(x), int(y))
        if where != getattr(self, "pointer", None):
            self.xdo("mousemove", "--sync", *where)
            self.pointer = where

    # Two presses at one place (a few pixels apart at most) at least this
    # far apart in time: the second is a click of its own, not the end of a
    # double click (the program's toolkit takes two presses within 400 ms
    # as one).
    CLICK_APART = 0.5

    def apart(self, where):
        """Waits until a press at `where` is no double click with the last."""
        at, when = self.last_click
        if at is not None and abs(at[0] - where[0]) + abs(at[1] - where[1]) <= 10:
            time.sleep(max(0.0, when + self.CLICK_APART - time.monotonic()))

    def click(self, x, y, button=1, double=False):
        where = (int(x), int(y))
        self.apart(where)
        # The move (when the pointer is elsewhere) and the click in one run.
        move = ["mousemove", "--sync", *where] if where != getattr(self, "pointer", None) else []
        if double:
            self.xdo(*move, "click", "--repeat", 2, "--delay", 80, button)
        else:
            self.xdo(*move, "click", button)
        self.pointer = where
        self.last_click = (where, time.monotonic())
        # Taken, with the focus the window manager gives on a click.
        self.taken(fallback=0.2)

    def drag(self, start, end, steps=10, hold=0.15, button=1):
        # Held, moved in small steps and held again, as a hand drags: the
        # pauses shape the gesture (a press held still starts a drag), they
        # wait for nothing. One xdotool run plays the whole gesture.
        start = (int(start[0]), int(start[1]))
        self.apart(start)
        gesture = []
        if start != getattr(self, "pointer", None):
            gesture += ["mousemove", "--sync", *start]
        gesture += ["mousedown", button, "sleep", hold]
        for i in range(1, steps + 1):
            gesture += ["mousemove", "--sync", int(start[0] + (end[0] - start[0]) * i / steps),
                        int(start[1] + (end[1] - start[1]) * i / steps), "sleep", 0.03]
        gesture += ["sleep", hold, "mouseup", button]
        self.xdo(*gesture)
        self.last_click = (start, time.monotonic())
        self.pointer = (int(end[0]), int(end[1]))
        # The drop taken before the step looks at the timeline (most steps
        # then wait on what the drop changed).
        self.taken(fallback=0.3)

    # -- windows -------------------------------------------------------------

    def windows(self, title):
        """Visible windows whose title matches the regular expression
        (either case): (id, title, x, y, width, height), in the X server's
        order of the window tree (bottom to top, each window before the
        ones inside it), newest last. Read over this process's own
        connection, as "xdotool search --onlyvisible --name" lists them."""
        pattern = re.compile(title, re.IGNORECASE)
        x, line = self.x, self.line
        out = []
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        attributes = XWindowAttributes()
        at_x, at_y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()

        def visit(window):
            # Each level's matches first, then the levels inside, as
            # xdotool walks the tree.
            if not x.XQueryTree(line, window, ctypes.byref(root), ctypes.byref(parent),
                                ctypes.byref(children), ctypes.byref(count)):
                return
            inside = [children[i] for i in range(count.value)]
            if children:
                x.XFree(children)
            for w in inside:
                if pattern.search(self._property_text(w, 39) or "") and \
                        x.XGetWindowAttributes(line, w, ctypes.byref(attributes)) and \
                        attributes.map_state == 2:  # IsViewable
                    # Where xdotool says the window is: its place in its
                    # parent (the window manager's frame) counted from the
                    # window's own corner, which is what the steps' points
                    # are worked out from.
                    if window == attributes.root:
                        at_x.value, at_y.value = attributes.x, attributes.y
                    else:
                        x.XTranslateCoordinates(line, w, attributes.root, attributes.x,
                                                attributes.y, ctypes.byref(at_x),
                                                ctypes.byref(at_y), ctypes.byref(child))
                    name = self._property_text(w, self.net_wm_name)
                    out.append((str(w), name if name is not None else
                                self._property_text(w, 39) or "", at_x.value, at_y.value,
                                attributes.width, attributes.height))
            for w in inside:
                visit(w)
        visit(self.root)
        return out

    def _property_text(self, window, atom):
        """A text property of a window (WM_NAME is atom 39), or None."""
        got, fmt = ctypes.c_ulong(), ctypes.c_int()
        items, after = ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ubyte)()
        if self.x.XGetWindowProperty(self.line, window, atom, 0, 4096, 0, 0, ctypes.byref(got),
                                     ctypes.byref(fmt), ctypes.byref(items),
                                     ctypes.byref(after), ctypes.byref(data)) != 0 or not data:
            return None
        raw = ctypes.string_at(data, items.value) if fmt.value == 8 else b""
        self.x.XFree(data)
        return raw.decode("latin-1" if got.value == 31 else "utf-8", errors="replace")

    def focus(self, wid):
        # Asked of the window manager as a pager asks ("xdotool
        # windowactivate"), and the focus set directly ("windowfocus"; a
        # window not shown yet refuses it: an error, ignored).
        event = _Event()
        m = event.xclient
        m.type, m.window, m.message_type, m.format = CLIENT_MESSAGE, int(wid), self.active, 32
        m.data[0], m.data[1] = 2, 0  # from a pager, CurrentTime
        self.x.XSendEvent(self.line, self.root, 0, SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT,
                          ctypes.byref(event))
        self.x.XSetInputFocus(self.line, int(wid), 2, 0)  # RevertToParent, CurrentTime
        self.x.XSync(self.line, 0)
        # The window manager activates it in its own time, and a transient
        # one not at all; the focus set directly is seen at once unless the
        # window was not yet shown (then the manager's in its own time, as
        # long as before at most). The program has then taken the focus.
        try:
            wait_until("the focus in window %s" % wid, lambda: self.input_focus() == int(wid),
                       0.2, step=0.02)
        except Failed:
            pass
        self.taken(wid, fallback=0.0)

    # -- the picture ---------------------------------------------------------

    def pixels(self, rect, picture=None):
        """The pixels of a rectangle ({x, y, w, h}) of the screen now (read
        alone, which is quick) or of a picture taken before, as bytes: two
        are equal when the rectangle showed the same."""
        if picture is not None:
            return picture.crop(rect["x"], rect["y"], rect["w"], rect["h"]).rgb
        return self.grab(rect).rgb

    def changed(self, what, rect, before, seconds=10.0, alive=None):
        """Waits until a rectangle shows other pixels than `before` (its
        pixels() before a key or a click): what the key or click did is
        drawn."""
        return wait_until(what, lambda: self.pixels(rect) != before, seconds, step=0.05,
                          alive=alive)

    def at_rest(self, what, rect=None, seconds=20.0, alive=None, still=0.3):
        """Waits until a rectangle (the whole screen when None) shows the
        same pixels for `still` seconds: whatever was being drawn is done."""
        rect = rect or {"x": 0, "y": 0, "w": WIDTH, "h": HEIGHT}
        state = {"pixels": None, "since": 0.0}

        def test():
            now = self.pixels(rect)
            if now != state["pixels"]:
                state["pixels"], state["since"] = now, time.monotonic()
                return False
            return time.monotonic() - state["since"] >= still
        wait_until(what, test, seconds, step=0.05, alive=alive)

    def grab(self, rect=None):
        """The screen (or a rectangle of it, {x, y, w, h}) as an RGB picture."""
        x, y, width, height = 0, 0, WIDTH, HEIGHT
        if rect is not None:
            x, y = max(0, rect["x"]), max(0, rect["y"])
            width, height = min(rect["w"], WIDTH - x), min(rect["h"], HEIGHT - y)
        root = self.x.XDefaultRootWindow(self.display)
        # Read in bands of at most 2 MiB: four replies of a quarter of the
        # screen cost the X library half the time of one of all of it.
        band = max(1, (1 << 21) // (width * 4))
        raw = b"".join(self._read_band(root, x, top, width, min(band, y + height - top))
                       for top in range(y, y + height, band))
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return Picture(bytes(rgb), width, height)


    def _read_band(self, root, x, y, width, height):
        """Rows of the screen as 4-byte pixels (blue, green, red, unused)."""
        image = self.x.XGetImage(self.display, root, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            raise Failed("cannot read the screen")
        # XImage: width, height, xoffset, format, data, then byte_order,
        # bitmap_unit, bitmap_bit_order, bitmap_pad, depth, bytes_per_line,
        # bits_per_pixel.
        fields = (ctypes.c_int * 4).from_address(image)
        data_ptr = ctypes.c_void_p.from_address(image + ctypes.sizeof(ctypes.c_int) * 4).value
        ints = (ctypes.c_int * 8).from_address(image + ctypes.sizeof(ctypes.c_int) * 4 +
                                               ctypes.sizeof(ctypes.c_void_p))
        bytes_per_line, bits = ints[5], ints[6]
        if bits != 32 or fields[0] != width:
            self.x.XFree(ctypes.c_void_p(data_ptr))
            self.x.XFree(ctypes.c_void_p(image))
            raise Failed("unexpected screen format")
        raw = ctypes.string_at(data_ptr, bytes_per_line * height)
        self.x.XFree(ctypes.c_void_p(data_ptr))
        self.x.XFree(ctypes.c_void_p(image))
        if bytes_per_line != width * 4:
            raw = b"".join(raw[row * bytes_per_line:row * bytes_per_line + width * 4]
                           for row in range(height))
        return raw


class Picture:
    def __init__(self, rgb, width, height):
        self.rgb, self.width, self.height = rgb, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def region(self, x, y, w, h, step=2):
        """The pixels of a rectangle, every step-th in both directions."""
        out = []
        for yy in range(max(0, y), min(self.height, y + h), step):
            row = self.rgb[(yy * self.width) * 3:(yy * self.width + self.width) * 3]
            for xx in range(max(0, x), min(self.width, x + w), step):
                out.append(tuple(row[xx * 3:xx * 3 + 3]))
        return out

    def crop(self, x, y, w, h):
        x, y = max(0, x), max(0, y)
        w, h = min(w, self.width - x), min(h, self.height - y)
        rows = [self.rgb[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Picture(b"".join(rows), w, h)

    def save(self, path):
        stride = self.width * 3
        raw = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" +
                    chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 3)) + chunk(b"IEND", b""))


def differing(a, b, level=24):
    """How many of two equal-length pixel lists differ by more than level."""
    return sum(1 for p, q in zip(a, b)
               if abs(p[0] - q[0]) > level or abs(p[1] - q[1]) > level or abs(p[2] - q[2]) > level)
