#!/usr/bin/env python3
"""The framework's demo on a real X server (Xvfb, no window manager).

Starts its own Xvfb on a free display, starts the demo there, waits until
its windows are mapped and have had time to paint, and reads the whole
screen in one request (what the server shows, windows stacked as they are).
The picture goes to the file given; the test fails when a top-level window
shows a single colour over all of its visible part (nothing painted).

    demo_on_x_server.py <ui_demo> <screenshot.png>

Exits 77 (skipped) when Xvfb is not installed.

The screen is read with one GetImage on the root window: `xwd -root` reads
each window of a colormap other than the root's on its own and shows Qt's
dialogs as black rectangles although they are painted.
"""
import ctypes
import ctypes.util
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

SETTLE_SECONDS = 20.0  # at most, after the windows are mapped, for their first paints
STILL_SECONDS = 0.3    # the screen holds still this long once they are painted
WAIT_SECONDS = 60.0    # for the windows to appear (sanitizer builds start slowly)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong),
                ("blue_mask", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


# Xlib's own error handler ends the process; a window that goes away between
# the tree query and the look at its attributes (BadWindow) is normal here, and
# ending the checker would leave the program it started running. The callback
# is kept for as long as the module lives.
_ERROR_HANDLER_TYPE = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_ignore_x_errors = _ERROR_HANDLER_TYPE(lambda display, event: 0)


def load_x11():
    x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
    x.XSetErrorHandler.argtypes = [_ERROR_HANDLER_TYPE]
    x.XSetErrorHandler.restype = ctypes.c_void_p
    x.XSetErrorHandler(_ignore_x_errors)
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                       ctypes.POINTER(XWindowAttributes)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                            ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x


def top_levels(x, display):
    """The viewable top-level windows, bottom to top: (name, x, y, w, h)."""
    root = x.XDefaultRootWindow(display)
    r, p, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
    children = ctypes.POINTER(ctypes.c_ulong)()
    if not x.XQueryTree(display, root, ctypes.byref(r), ctypes.byref(p), ctypes.byref(children),
                        ctypes.byref(n)):
        return []
    out = []
    for i in range(n.value):
        a = XWindowAttributes()
        if not x.XGetWindowAttributes(display, children[i], ctypes.byref(a)):
            continue
        if a.map_state != 2 or a.width < 8 or a.height < 8:  # 2: viewable
            continue
        name = ctypes.c_char_p()
        x.XFetchName(display, children[i], ctypes.byref(name))
        out.append((name.value.decode("utf-8", "replace") if name.value else hex(children[i]),
                    a.x, a.y, a.width, a.height))
    if n.value:
        x.XFree(children)
    return out


def rgb_rows(data, width, height, stride, order=(2, 1, 0), size=4):
    """Rows of packed pixels (`size` bytes each, red, green and blue at the
    offsets `order`) as rows of R, G, B bytes, three to a pixel. Each row
    stays one bytes object: slicing and comparing them runs in C, where a
    tuple per pixel took seconds of processor time per screen."""
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * size]
        row = bytearray(width * 3)
        for channel, at in enumerate(order):
            row[channel::3] = line[at::size]
        rows.append(bytes(row))
    return rows


def pixel(row, x):
    """The (r, g, b) of pixel x of a row."""
    return tuple(row[3 * x:3 * x + 3])


def every_second(row, start, end):
    """Pixels start, start + 2, ... before end of a row, packed as it is."""
    chunk = row[3 * start:3 * end]
    part = bytearray(3 * len(range(start, end, 2)))
    for channel in range(3):
        part[channel::3] = chunk[channel::6]
    return bytes(part)


def grab(x, display, width, height):
    """The screen as rows of R, G, B bytes (rgb_rows), read in one request."""
    root = x.XDefaultRootWindow(display)
    image = x.XGetImage(display, root, 0, 0, width, height, 0xFFFFFFFF, 2)  # 2: ZPixmap
    if not image:
        raise RuntimeError("GetImage of the root window failed")
    im = image.contents
    if im.bits_per_pixel != 32 or im.byte_order != 0:
        raise RuntimeError("unexpected screen format: %d bits, byte order %d"
                           % (im.bits_per_pixel, im.byte_order))
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    rows = rgb_rows(data, im.width, im.height, im.bytes_per_line)
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    x.XDestroyImage(ctypes.cast(image, ctypes.c_void_p))
    return rows


def screen_bytes(x, display, width, height):
    """The screen as it is now, raw: enough to tell whether it still moves."""
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    image = x.XGetImage(display, x.XDefaultRootWindow(display), 0, 0, width, height,
                        0xFFFFFFFF, 2)  # 2: ZPixmap
    if not image:
        raise RuntimeError("GetImage of the root window failed")
    im = image.contents
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    x.XDestroyImage(ctypes.cast(image, ctypes.c_void_p))
    return data


def settle(x, display, width, height, alive=lambda: None):
    """Waits until the windows have painted: the screen holds still for
    STILL_SECONDS and every top-level window shows more than one colour.
    After SETTLE_SECONDS it goes on with the screen as it is (and the check
    that follows fails for a window that never painted). Answers the
    windows and the screen's rows. alive raises when the program ended."""
    start = time.monotonic()
    last = screen_bytes(x, display, width, height)
    while True:
        time.sleep(STILL_SECONDS)
        alive()
        now = screen_bytes(x, display, width, height)
        out_of_time = time.monotonic() - start > SETTLE_SECONDS
        if now == last or out_of_time:
            windows = top_levels(x, display)
            rows = grab(x, display, width, height)
            if out_of_time or not unpainted(windows, rows):
                return windows, rows
        last = now


def write_png(path, rows):
    height, width = len(rows), len(rows[0]) // 3
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" +
                chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def uncovered(lo, hi, y, above):
    """The spans of [lo, hi) on row y that no window of above covers."""
    spans = [(lo, hi)]
    for _, ax, ay, aw, ah in above:
        if not ay <= y < ay + ah:
            continue
        spans = [piece for s, e in spans
                 for piece in ((s, min(e, ax)), (max(s, ax + aw), e)) if piece[0] < piece[1]]
    return spans


def unpainted(windows, rows):
    """Names of windows whose visible part shows one colour only (every
    second pixel of every second row is looked at)."""
    height, width = len(rows), len(rows[0]) // 3
    bad = []
    for i, (name, wx, wy, ww, wh) in enumerate(windows):
        above = windows[i + 1:]
        colour, several = None, False
        seen = 0
        lo, hi = max(0, wx), min(width, wx + ww)
        for y in range(max(0, wy), min(height, wy + wh), 2):
            if several:
                break
            row = rows[y]
            for s, e in uncovered(lo, hi, y, above):
                s += (s - lo) % 2  # on the grid of every second pixel from lo
                part = every_second(row, s, e)
                count = len(part) // 3
                if not count:
                    continue
                seen += count
                colour = colour or part[:3]
                if part != colour * count:
                    several = True
                    break
        if seen > 0 and not several:
            bad.append("%s (%dx%d at %d,%d: only %s)" % (name, ww, wh, wx, wy, tuple(colour)))
    return bad


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    demo, shot = sys.argv[1], sys.argv[2]
    xvfb = shutil.which("Xvfb")
    if xvfb is None:
        print("Xvfb is not installed: skipped")
        return 77
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen([xvfb, "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                               "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    app = None
    try:
        number = b""
        while not number.endswith(b"\n"):
            part = os.read(read_fd, 16)
            if not part:
                raise RuntimeError("Xvfb did not start")
            number += part
        os.close(read_fd)
        name = ":" + number.decode().strip()
        env = dict(os.environ, DISPLAY=name, QT_QPA_PLATFORM="xcb")
        app = subprocess.Popen([demo], env=env)
        x = load_x11()
        display = x.XOpenDisplay(name.encode())
        if not display:
            raise RuntimeError("cannot open display " + name)
        start = time.monotonic()
        windows = []
        while time.monotonic() - start < WAIT_SECONDS:
            if app.poll() is not None:
                raise RuntimeError("the demo ended with %d" % app.returncode)
            windows = top_levels(x, display)
            if len(windows) >= 3:  # the frame, the controls dialog and the sheet
                break
            time.sleep(0.2)
        if len(windows) < 3:
            raise RuntimeError("the demo's windows did not appear: %s" % windows)
        windows, rows = settle(x, display, 1280, 1024)
        write_png(shot, rows)
        print("screenshot: " + shot)
        for w in windows:
            print("window %s: %dx%d at %d,%d" % (w[0], w[3], w[4], w[1], w[2]))
        bad = unpainted(windows, rows)
        x.XCloseDisplay(display)
        if bad:
            print("unpainted: " + "; ".join(bad))
            return 1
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


if __name__ == "__main__":
    sys.exit(main())
