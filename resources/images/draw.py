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


if __name__ == "__main__":
    main()
