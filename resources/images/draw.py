#!/usr/bin/env python3
"""Draws the program's bitmaps, cursors and icons as PNG files.

The pictures are plain pictograms on a 16-pixel grid: a face, a one-pixel
frame and a mark that tells the buttons of one row apart. Image lists use
magenta (255, 0, 255) where they are transparent; bitmaps the program
re-colours use yellow (255, 255, 0) or white for the face, as their
callers expect. Run it again after changing a picture; the outputs are
committed next to it.

    python3 draw.py            # writes bitmaps/, cursors/, icons/
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

FACE = (212, 208, 200, 255)
SHADOW = (128, 128, 128, 255)
LIGHT = (255, 255, 255, 255)
INK = (0, 0, 0, 255)
MAGENTA = (255, 0, 255, 255)
YELLOW = (255, 255, 0, 255)
CLEAR = (0, 0, 0, 0)
ACCENTS = [(189, 0, 0, 255), (0, 96, 170, 255), (0, 128, 64, 255), (200, 120, 0, 255),
           (96, 0, 160, 255), (0, 0, 0, 255), (40, 40, 120, 255)]


def png(path, width, height, pixels):
    raw = b"".join(b"\0" + b"".join(struct.pack("4B", *pixels[y * width + x]) for x in range(width))
                   for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.p = [fill] * (w * h)

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, tl, br):
        for x in range(x0, x1):
            self.set(x, y0, tl)
            self.set(x, y1 - 1, br)
        for y in range(y0, y1):
            self.set(x0, y, tl)
            self.set(x1 - 1, y, br)

    def mark(self, ox, oy, size, kind, c):
        """One of a few marks, centred in a size x size cell at ox, oy."""
        s = size
        m = s // 4
        if kind == 0:    # play triangle
            for y in range(m, s - m):
                for x in range(m, m + min(y - m, s - m - 1 - y) + 1):
                    self.set(ox + x + 1, oy + y, c)
        elif kind == 1:  # stop square
            self.rect(ox + m, oy + m, ox + s - m, oy + s - m, c)
        elif kind == 2:  # two bars
            self.rect(ox + m, oy + m, ox + m + 2, oy + s - m, c)
            self.rect(ox + s - m - 2, oy + m, ox + s - m, oy + s - m, c)
        elif kind == 3:  # bar and triangle (step)
            self.rect(ox + m, oy + m, ox + m + 2, oy + s - m, c)
            for y in range(m, s - m):
                for x in range(0, min(y - m, s - m - 1 - y) + 1):
                    self.set(ox + m + 3 + x, oy + y, c)
        elif kind == 4:  # diamond
            h = s // 2
            for y in range(m, s - m):
                d = h - m - abs(y - h)
                for x in range(h - d, h + d + 1):
                    self.set(ox + x, oy + y, c)
        elif kind == 5:  # cross
            for i in range(m, s - m):
                self.set(ox + i, oy + i, c)
                self.set(ox + s - 1 - i, oy + i, c)
        else:            # dot
            self.rect(ox + s // 2 - 2, oy + s // 2 - 2, ox + s // 2 + 2, oy + s // 2 + 2, c)

    def save(self, path):
        png(path, self.w, self.h, self.p)


def button(id_, w=16, h=16, face=FACE):
    c = Canvas(w, h, face)
    c.frame(0, 0, w, h, LIGHT, SHADOW)
    c.mark((w - h) // 2, 0, h, id_ % 7, ACCENTS[(id_ // 7) % len(ACCENTS)])
    return c


def image_list(id_, cells=8, size=16):
    c = Canvas(size * cells, size, MAGENTA)
    for i in range(cells):
        c.rect(size * i + 2, 2, size * i + size - 2, size - 2, FACE)
        c.frame(size * i + 2, 2, size * i + size - 2, size - 2, INK, INK)
        c.mark(size * i, 0, size, (id_ + i) % 7, ACCENTS[i % len(ACCENTS)])
    return c


def cursor(id_):
    c = Canvas(32, 32, CLEAR)
    # A cross-hair with a mark of its own beside it; the hot spot is the
    # centre of the cross.
    for i in range(4, 29):
        if i != 16:
            c.set(16, i, INK)
            c.set(i, 16, INK)
    c.set(16, 16, INK)
    c.mark(18, 18, 12, id_ % 7, ACCENTS[id_ % len(ACCENTS)])
    return c


def icon(id_, size):
    c = Canvas(size, size, CLEAR)
    c.rect(1, 1, size - 1, size - 1, ACCENTS[id_ % len(ACCENTS)])
    c.frame(1, 1, size - 1, size - 1, LIGHT, INK)
    c.mark(0, 0, size, id_ % 7, LIGHT)
    return c


def thumbnail(id_):
    # An 80 x 60 picture standing in for a frame: a sunken face with a large
    # mark of its own in the middle.
    c = Canvas(80, 60, FACE)
    c.frame(0, 0, 80, 60, SHADOW, LIGHT)
    c.mark(20, 10, 40, id_ % 7, ACCENTS[id_ % len(ACCENTS)])
    return c


def badge(id_):
    # A 12 x 12 corner mark drawn over a thumbnail.
    c = Canvas(12, 12, ACCENTS[id_ % len(ACCENTS)])
    c.frame(0, 0, 12, 12, LIGHT, INK)
    c.mark(0, 0, 12, id_ % 7, LIGHT)
    return c


# The monitor's transport buttons: 22 x 22 pictures on a raised face, a
# sunken darker one while pressed, grey ink while disabled.
TRANSPORT_SIZE = 22
PRESSED_FACE = (170, 166, 160, 255)
DISABLED_INK = (150, 150, 150, 255)


def fill_polygon(c, points, colour):
    """Fills the polygon (pixel centres inside it), even-odd rule."""
    for y in range(c.h):
        for x in range(c.w):
            px, py = x + 0.5, y + 0.5
            inside = False
            for i in range(len(points)):
                (x0, y0), (x1, y1) = points[i], points[i - 1]
                if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                    inside = not inside
            if inside:
                c.set(x, y, colour)


def right_triangle(c, x, y, w, h, colour):
    fill_polygon(c, [(x, y), (x + w, y + h / 2), (x, y + h)], colour)


def left_triangle(c, x, y, w, h, colour):
    fill_polygon(c, [(x + w, y), (x, y + h / 2), (x + w, y + h)], colour)


def bracket(c, x, y, h, opening, colour):
    """A mark bracket three pixels wide: [ when opening, else ]."""
    c.rect(x + (0 if opening else 2), y, x + (1 if opening else 3), y + h, colour)
    c.rect(x, y, x + 3, y + 1, colour)
    c.rect(x, y + h - 1, x + 3, y + h, colour)


def cross(c, x, y, size, colour):
    for i in range(size):
        c.set(x + i, y + i, colour)
        c.set(x + size - 1 - i, y + i, colour)


def transport_picture(kind, c, ink):
    """The picture of a transport button, drawn in a 22-pixel cell."""
    if kind == "sound":        # a loudspeaker
        c.rect(5, 9, 8, 13, ink)
        fill_polygon(c, [(8, 9), (12, 5), (12, 17), (8, 13)], ink)
        c.rect(14, 8, 15, 14, ink)
        c.rect(16, 6, 17, 16, ink)
    elif kind == "play":
        right_triangle(c, 7, 5, 9, 12, ink)
    elif kind == "stop":
        c.rect(6, 6, 16, 16, ink)
    elif kind == "play range":  # play between the marks
        bracket(c, 3, 5, 12, True, ink)
        right_triangle(c, 8, 6, 7, 10, ink)
        bracket(c, 16, 5, 12, False, ink)
    elif kind == "play to mark":
        right_triangle(c, 5, 6, 7, 10, ink)
        bracket(c, 14, 5, 12, False, ink)
    elif kind == "back 10":
        left_triangle(c, 3, 6, 7, 10, ink)
        left_triangle(c, 10, 6, 7, 10, ink)
        c.rect(18, 6, 19, 16, ink)
    elif kind == "back 1":
        c.rect(6, 6, 8, 16, ink)
        left_triangle(c, 9, 6, 7, 10, ink)
    elif kind == "forward 1":
        right_triangle(c, 6, 6, 7, 10, ink)
        c.rect(14, 6, 16, 16, ink)
    elif kind == "forward 10":
        c.rect(3, 6, 4, 16, ink)
        right_triangle(c, 5, 6, 7, 10, ink)
        right_triangle(c, 12, 6, 7, 10, ink)
    elif kind == "loop":       # a ring with an arrow head
        for y in range(c.h):
            for x in range(c.w):
                d = ((x + 0.5 - 11) ** 2 + (y + 0.5 - 11) ** 2) ** 0.5
                if 4.5 <= d <= 6.5 and not (x >= 11 and y < 11):
                    c.set(x, y, ink)
        fill_polygon(c, [(11, 2), (16, 5.5), (11, 9)], ink)
    elif kind == "to in":
        left_triangle(c, 4, 6, 7, 10, ink)
        bracket(c, 13, 5, 12, True, ink)
    elif kind == "to out":
        bracket(c, 6, 5, 12, False, ink)
        right_triangle(c, 11, 6, 7, 10, ink)
    elif kind == "clear in":
        bracket(c, 5, 5, 12, True, ink)
        cross(c, 10, 8, 7, ink)
    elif kind == "mark in":    # a bold [
        c.rect(7, 4, 9, 18, ink)
        c.rect(7, 4, 14, 6, ink)
        c.rect(7, 16, 14, 18, ink)
    elif kind == "mark out":   # a bold ]
        c.rect(13, 4, 15, 18, ink)
        c.rect(8, 4, 15, 6, ink)
        c.rect(8, 16, 15, 18, ink)
    elif kind == "clear out":
        cross(c, 5, 8, 7, ink)
        bracket(c, 14, 5, 12, False, ink)
    elif kind == "clear both":
        bracket(c, 3, 5, 12, True, ink)
        cross(c, 8, 8, 7, ink)
        bracket(c, 16, 5, 12, False, ink)


def transport_button(kind, state):
    """state: "normal", "pressed" or "disabled"."""
    s = TRANSPORT_SIZE
    if state == "pressed":
        c = Canvas(s, s, PRESSED_FACE)
        c.frame(0, 0, s, s, SHADOW, LIGHT)
        inner = Canvas(s, s, CLEAR)
        transport_picture(kind, inner, INK)
        for y in range(s - 1):
            for x in range(s - 1):
                if inner.p[y * s + x] != CLEAR:
                    c.set(x + 1, y + 1, INK)    # pushed in by a pixel
        return c
    c = Canvas(s, s, FACE)
    c.frame(0, 0, s, s, LIGHT, SHADOW)
    if state == "disabled":
        inner = Canvas(s, s, CLEAR)
        transport_picture(kind, inner, INK)
        for y in range(s - 1):
            for x in range(s - 1):
                if inner.p[y * s + x] != CLEAR:
                    c.set(x + 1, y + 1, LIGHT)   # an etched look
        for y in range(s):
            for x in range(s):
                if inner.p[y * s + x] != CLEAR:
                    c.set(x, y, DISABLED_INK)
        return c
    transport_picture(kind, c, INK)
    return c


# id: (picture, state). Play's pressed picture is the stop square: while a
# play runs, the button stops it.
TRANSPORT = {}
for normal, kind, pressed_kind in [
        (20500, "sound", "sound"), (20504, "play", "stop"), (20508, "play range", "stop"),
        (20512, "play to mark", "stop"), (20516, "back 10", "back 10"), (20519, "back 1", "back 1"),
        (20522, "forward 1", "forward 1"), (20525, "forward 10", "forward 10"), (20528, "loop", "loop"),
        (20532, "to in", "to in"), (20535, "to out", "to out"), (20538, "clear in", "clear in"),
        (20541, "mark in", "mark in"), (20544, "mark out", "mark out"), (20547, "clear out", "clear out"),
        (20550, "clear both", "clear both")]:
    TRANSPORT[normal] = (kind, "normal")
    TRANSPORT[normal + 1] = (pressed_kind, "pressed")
for disabled, kind in [(20600, "play range"), (20601, "play"), (20602, "back 1"), (20603, "forward 1")]:
    TRANSPORT[disabled] = (kind, "disabled")


def ranges(*spans):
    for s in spans:
        if isinstance(s, int):
            yield s
        else:
            yield from range(s[0], s[1] + 1)


# Image lists (magenta is transparent).
IMAGE_LISTS = [20000, 20001, 23500, 23501]
# Bitmaps the program re-colours: white becomes the face colour.
WHITE_FACE = [22004]
BITMAPS = list(ranges((20002, 20009), (20500, 20603), (21000, 21013), (21014, 21039), (21046, 21061),
                      (21069, 21080), (21500, 21512), 22002, 22005, (24507, 24509), (24513, 24535), 24579, 24580))
CURSORS = list(ranges((20501, 20503), (21500, 21506), 21050, 21058, (21077, 21080), 22006))
# Thumbnails (80 x 60) of clips and media without a frame to show (19005 and
# 19006: the one frame of the placeholder movie of offline media), and the
# badges drawn in a thumbnail's corner.
THUMBNAILS = [157, 261, 19000, 19001, 19004, 19005, 19006]
BADGES = [19002, 19003]
ICONS = list(ranges(128, 130, (131, 135), 20000, 20500, 21000, 21001, 21065, 21066, 23500))


def main():
    for i in IMAGE_LISTS:
        # The effects window's lists: ten pictures of 18 pixels.
        cells, size = (10, 18) if i in (23500, 23501) else (8, 16)
        image_list(i, cells, size).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
    for i in WHITE_FACE:
        button(i, face=LIGHT).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
    for i in BITMAPS:
        # Deck-panel and timecode pictures are wider, with yellow faces the
        # bitmap cache turns into the face colour.
        if 24500 <= i < 24600:
            button(i, 24, 16, YELLOW).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
        elif i in TRANSPORT:
            transport_button(*TRANSPORT[i]).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
        else:
            button(i).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
    for i in THUMBNAILS:
        thumbnail(i).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
    for i in BADGES:
        badge(i).save(os.path.join(HERE, "bitmaps", "%d.png" % i))
    for i in CURSORS:
        cursor(i).save(os.path.join(HERE, "cursors", "%d.png" % i))
    for i in ICONS:
        icon(i, 16).save(os.path.join(HERE, "icons", "%d-16.png" % i))
        icon(i, 32).save(os.path.join(HERE, "icons", "%d-32.png" % i))
    # The script lines that name them, for montaq.mrc.
    with open(os.path.join(HERE, "images.mrc"), "w") as f:
        f.write("# Written by images/draw.py: the pictures by id.\n")
        for i in sorted(IMAGE_LISTS + WHITE_FACE + BITMAPS + THUMBNAILS + BADGES):
            f.write('BITMAP %d "images/bitmaps/%d.png"\n' % (i, i))
        for i in CURSORS:
            f.write('CURSOR %d "images/cursors/%d.png" HOTSPOT 16 16\n' % (i, i))
        for i in ICONS:
            f.write('ICON %d "images/icons/%d-16.png" "images/icons/%d-32.png"\n' % (i, i, i))


# The desktop's icons of the program (128) and of its project files (129),
# in the hicolor theme's sizes.
DESKTOP_SIZES = [16, 32, 48, 64, 128, 256]


def desktop_icons():
    root = os.path.join(HERE, "..", "desktop", "icons", "hicolor")
    for size in DESKTOP_SIZES:
        folder = os.path.join(root, "%dx%d" % (size, size))
        icon(128, size).save(os.path.join(folder, "apps", "montaq.png"))
        icon(129, size).save(os.path.join(folder, "mimetypes", "application-x-montaq-project.png"))


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["desktop"]:
        desktop_icons()   # python3 draw.py desktop: writes ../desktop/icons/
    else:
        main()
