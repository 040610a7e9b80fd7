#!/usr/bin/env python3
"""Draws the clean-up pages' illustrations: for each kind an outline mask ("disk-<kind>-ink.png") and a mask of
its coloured layer ("disk-<kind>-fill.png"), 192 by 128 pixels. Only their alpha is used; the application tints
them with the palette. Pure Python and fully deterministic: a re-run writes the same bytes.

    scripts/make-disk-art.py [output folder]      # default: src/disk/art
"""

import math
import os
import struct
import sys
import zlib

WIDTH, HEIGHT = 192, 128
SCALE = 2.0  # the drawings below are in a 96 by 64 unit box
STROKE = 3.2  # outline width in units


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rounded(x0, y0, w, h, r):
    cx, cy, hx, hy = x0 + w / 2, y0 + h / 2, w / 2 - r, h / 2 - r

    def distance(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return distance


def segment(x1, y1, x2, y2):
    dx, dy = x2 - x1, y2 - y1
    length = dx * dx + dy * dy

    def distance(x, y):
        t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length))
        return math.hypot(x - x1 - t * dx, y - y1 - t * dy)

    return distance


def outline(shape):
    """The shape's edge as a stroke."""
    return lambda x, y: abs(shape(x, y)) - STROKE / 2


def line(x1, y1, x2, y2):
    near = segment(x1, y1, x2, y2)
    return lambda x, y: near(x, y) - STROKE / 2


# Each kind: (ink shapes, fill shapes), all as signed distances in units (negative inside).
def drawings():
    box_body = rounded(22, 24, 52, 32, 4)
    parcel_body = rounded(24, 20, 48, 38, 4)
    sheet_back = rounded(30, 8, 34, 44, 3)
    sheet_front = rounded(38, 14, 34, 44, 3)
    clock_face = circle(48, 32, 24)
    bubble_big = rounded(16, 10, 44, 28, 12)
    bubble_small = rounded(44, 30, 36, 24, 10)
    hammer_head = rounded(24, 10, 42, 14, 3)
    stack = [rounded(24, 12 + 14 * i, 48, 11, 4) for i in range(3)]
    nodes = [circle(30, 14, 6), circle(30, 50, 6), circle(64, 24, 6)]
    return {
        "box": ([outline(box_body), line(18, 24, 78, 24), line(40, 34, 56, 34)], [box_body]),
        "branches": ([outline(n) for n in nodes] + [line(30, 20, 30, 44), line(64, 30, 36, 48)], nodes),
        "sheets": ([outline(sheet_back), outline(sheet_front), line(44, 26, 66, 26), line(44, 34, 66, 34),
                    line(44, 42, 58, 42)], [sheet_front]),
        "clock": ([outline(clock_face), line(48, 32, 48, 18), line(48, 32, 58, 38)], [clock_face]),
        "bubbles": ([outline(bubble_big), outline(bubble_small), line(24, 38, 20, 46)],
                    [bubble_big, bubble_small]),
        "stack": ([outline(s) for s in stack], stack),
        "hammer": ([outline(hammer_head), line(46, 24, 46, 56)], [hammer_head]),
        "parcel": ([outline(parcel_body), line(48, 20, 48, 58), line(24, 36, 72, 36)], [parcel_body]),
    }


def raster(shapes):
    """Alpha per pixel: the pixel's cover by the union of the shapes, from 2 by 2 samples."""
    rows = []
    offsets = (0.25, 0.75)
    for py in range(HEIGHT):
        row = bytearray()
        for px in range(WIDTH):
            cover = 0.0
            for oy in offsets:
                for ox in offsets:
                    x, y = (px + ox) / SCALE, (py + oy) / SCALE
                    distance = min(shape(x, y) for shape in shapes) * SCALE
                    cover += max(0.0, min(1.0, 0.5 - distance))
            row += bytes((0, 0, 0, int(round(cover / 4 * 255))))
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "disk", "art")
    os.makedirs(folder, exist_ok=True)
    for kind, (ink, fill) in drawings().items():
        for layer, shapes in (("ink", ink), ("fill", fill)):
            path = os.path.join(folder, "disk-%s-%s.png" % (kind, layer))
            with open(path, "wb") as out:
                out.write(png(raster(shapes)))


if __name__ == "__main__":
    main()
