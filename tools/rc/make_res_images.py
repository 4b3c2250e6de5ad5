#!/usr/bin/env python3
"""Draws the program's placeholder pictures into a folder (default: shell/res/):
   Zidored.ico  icon 149, one 96 x 96 image with 256 colours
   Toolbar.bmp  toolbar 149, twelve 16 x 15 buttons in one 192 x 15 bitmap with 16 colours
   About.bmp    bitmap 176 of the About box, 151 x 103 pixels, 24 bits a pixel
Standard library only; the output is the same on every run."""
import math
import os
import struct
import sys


def ironbow(t):
    """A false-colour ramp from black through purple, red and orange to white, for t in 0..1."""
    stops = [(0.0, (0, 0, 0)), (0.2, (40, 0, 110)), (0.4, (160, 0, 140)), (0.6, (230, 60, 20)),
             (0.8, (255, 180, 0)), (1.0, (255, 255, 230))]
    t = min(max(t, 0.0), 1.0)
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            f = (t - t0) / (t1 - t0)
            return tuple(int(round(a + (b - a) * f)) for a, b in zip(c0, c1))
    return stops[-1][1]


def heat(x, y, w, h):
    """A scene of two warm spots on a cooler gradient, 0..1."""
    v = 0.25 * y / h
    for cx, cy, s, a in ((0.35, 0.45, 0.18, 0.8), (0.72, 0.62, 0.12, 0.6)):
        dx, dy = x / w - cx, y / h - cy
        v += a * math.exp(-(dx * dx + dy * dy) / (s * s))
    return min(v, 1.0)


def info_header(width, height, bits, colours, image_size):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, image_size, 2835, 2835, colours, 0)


def rows_bottom_up(rows, row_bytes):
    pad = (-row_bytes) % 4
    return b''.join(bytes(r) + b'\0' * pad for r in reversed(rows))


def bmp(width, height, bits, palette, rows):
    row_bytes = (width * bits + 7) // 8
    pixels = rows_bottom_up(rows, row_bytes)
    pal = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette)
    offset = 14 + 40 + len(pal)
    head = b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset)
    return head + info_header(width, height, bits, len(palette), len(pixels)) + pal + pixels


def icon():
    size = 96
    palette = [ironbow(i / 255) for i in range(256)]
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            edge = min(x, y, size - 1 - x, size - 1 - y)
            row.append(0 if edge < 3 else int(heat(x, y, size, size) * 255))
        rows.append(row)
    xor = rows_bottom_up(rows, size)
    mask = b'\0' * (((size + 31) // 32) * 4 * size)  # every pixel opaque
    image = info_header(size, 2 * size, 8, 256, len(xor) + len(mask))
    image += b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in palette) + xor + mask
    head = struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', size, size, 0, 0, 1, 8, len(image), 22)
    return head + image


# The classic 16 colours, and one letter for each in the button drawings below.
COLOURS16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
             (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
             (255, 0, 255), (0, 255, 255), (255, 255, 255)]
LETTERS = {'k': 0, 'r': 1, 'g': 2, 'o': 3, 'n': 4, 'm': 5, 't': 6, '.': 7, 'G': 8, 'R': 9, 'L': 10, 'Y': 11,
           'B': 12, 'M': 13, 'C': 14, 'W': 15}

BUTTONS = [
    # 57601 Open
    ["", "", "", ".kkkk", "kYYYYk", "kYYYYkkkkkkkk", "kYYYYYYYYYYYk", "kYkkkkkkkkkkkkk", "kYkoooooooooook",
     "kkoooooooooook", "kkooooooooook", "koooooooooook", "kkkkkkkkkkkk", "", ""],
    # 57603 Save
    ["", ".kkkkkkkkkkkkk", ".knnWWWWWWWWnk", ".knnWWWWWWWWnk", ".knnWWWWWWWWnk", ".knnWWWWWWWWnk",
     ".knnnnnnnnnnnk", ".knnnnnnnnnnnk", ".knnGGGGGGGnnk", ".knnGGkkGGGnnk", ".knnGGkkGGGnnk",
     ".knnGGkkGGGnnk", "..kkkkkkkkkkkk", "", ""],
    # 32773 Capture From Imager
    ["", "", ".....kkkk", "....kGGGGk", ".kkkkkkkkkkkkk", ".kGGGGGGGGGGGk", ".kGGGkkkkkGGGk", ".kGGkCCCCCkGGk",
     ".kGGkCBBBCkGGk", ".kGGkCBBBCkGGk", ".kGGkCCCCCkGGk", ".kGGGkkkkkGGGk", ".kkkkkkkkkkkkk", "", ""],
    # 32782 Options
    ["", "", ".GGGGkkGGGGGGGG", ".....kk", "", "", ".GGGGGGGGGkkGGG", "..........kk", "", "",
     ".GGkkGGGGGGGGGG", "...kk", "", "", ""],
    # 32779 Measurement Cursor List
    ["", "", ".RR.kkkkkkkkkk", ".RR", "", ".BB.kkkkkkkkkk", ".BB", "", ".LL.kkkkkkkkkk", ".LL", "",
     ".MM.kkkkkkkkkk", ".MM", "", ""],
    # 32778 Measurement Cursors
    ["", ".......k", ".......k", ".......k", ".....kkkkk", "....k..k..k", ".kkkkkkRkkkkkk", "....k..k..k",
     ".....kkkkk", ".......k", ".......k", ".......k", "", "", ""],
    # 32789 Hot & Cold Cursors
    ["", "....R", "...RRR", "..RRRRR", ".RRRRRRR", "", "", "", "........BBBBBBB", ".........BBBBB",
     "..........BBB", "...........B", "", "", ""],
    # 32804 Area Select
    ["", "", ".k.k.k.k.k.k.k", "", ".k...........k", "", ".k...........k", "", ".k...........k", "",
     ".k...........k", "", ".k.k.k.k.k.k.k", "", ""],
    # 32797 Blue Isotherm
    ["", "", "", ".kkkkkkkkkkkkkk", ".kGGGGBBBBGGGGk", ".kGGGGBBBBGGGGk", ".kGGGGBBBBGGGGk", ".kGGGGBBBBGGGGk",
     ".kGGGGBBBBGGGGk", ".kGGGGBBBBGGGGk", ".kkkkkkkkkkkkkk", "", "", "", ""],
    # 32798 Red Isotherm
    ["", "", "", ".kkkkkkkkkkkkkk", ".kGGGGRRRRGGGGk", ".kGGGGRRRRGGGGk", ".kGGGGRRRRGGGGk", ".kGGGGRRRRGGGGk",
     ".kGGGGRRRRGGGGk", ".kGGGGRRRRGGGGk", ".kkkkkkkkkkkkkk", "", "", "", ""],
    # 32784 Profiles
    ["", ".k", ".k..........R", ".k.........R.R", ".k....R...R...R", ".k...R.R.R", ".k..R...R", ".k.R",
     ".kR", ".k", ".kkkkkkkkkkkkkk", "", "", "", ""],
    # 57664 About
    ["", ".....nnnnn", "....nn...nn", "....nn...nn", ".........nn", "........nn", ".......nn", ".......nn", "",
     ".......nn", ".......nn", "", "", "", ""],
]


def toolbar():
    width, height = 16, 15
    rows = [[] for _ in range(height)]
    for drawing in BUTTONS:
        assert len(drawing) == height
        for y, line in enumerate(drawing):
            assert len(line) <= width, line
            rows[y] += [LETTERS[c] for c in line.ljust(width, '.')]
    packed = [[(r[i] << 4) | r[i + 1] for i in range(0, len(r), 2)] for r in rows]
    return bmp(width * len(BUTTONS), height, 4, COLOURS16, packed)


def about():
    w, h = 151, 103
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            edge = min(x, y, w - 1 - x, h - 1 - y)
            r, g, b = (64, 64, 64) if edge < 2 else ironbow(heat(x, y, w, h))
            row += [b, g, r]
        rows.append(row)
    return bmp(w, h, 24, [], rows)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..', 'shell', 'res')
    for name, data in (('Zidored.ico', icon()), ('Toolbar.bmp', toolbar()), ('About.bmp', about())):
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
