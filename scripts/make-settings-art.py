#!/usr/bin/env python3
"""Draws the settings pages' artwork: Pemble's small sprite frames ("pemble-idle.png", "pemble-walk-1.png" to
"-4.png", 75 by 71 pixels, scaled up without smoothing), the application icon ("app-icon.png", 68 by 68) and the
eight sound pack covers ("pack-<pack id>.png", 240 by 160; the views fill and crop them). Pure Python and fully
deterministic: a re-run writes the same bytes.

    scripts/make-settings-art.py [settings art folder] [sounds art folder]   # default: src/settings/art, src/sounds/art
"""

import math
import os
import struct
import sys
import zlib


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4)) + (255,)


INK = rgb("1a1512")
FEATHER = rgb("34404f")
FEATHER_LIGHT = rgb("4a5a6e")
BELLY = rgb("e9e2d4")
BELLY_SHADE = rgb("c9bfae")
BEAK = rgb("e8902f")
BEAK_DARK = rgb("b8641c")
CHEEK = rgb("e07a6a")
EYE_SHINE = rgb("ffffff")


class Picture:
    def __init__(self, width, height, background=None):
        self.width, self.height = width, height
        self.pixels = [[background] * width for _ in range(height)]

    def put(self, x, y, colour):
        x, y = int(math.floor(x)), int(math.floor(y))
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def get(self, x, y):
        if 0 <= x < self.width and 0 <= y < self.height:
            return self.pixels[y][x]
        return None

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(int(y0), int(y1) + 1):
            for x in range(int(x0), int(x1) + 1):
                self.put(x, y, colour)

    def ellipse(self, cx, cy, rx, ry, colour, where=None):
        for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
            for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                if dx * dx + dy * dy <= 1 and (where is None or where(x, y)):
                    self.put(x, y, colour)

    def ring(self, cx, cy, r, width, colour):
        for y in range(int(cy - r) - 2, int(cy + r) + 3):
            for x in range(int(cx - r) - 2, int(cx + r) + 3):
                if abs(math.hypot(x + 0.5 - cx, y + 0.5 - cy) - r) <= width / 2:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, colour, width=1):
        steps = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        half = (width - 1) / 2
        for i in range(steps + 1):
            t = i / steps
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for oy in range(-int(half), int(width - half)):
                for ox in range(-int(half), int(width - half)):
                    self.put(math.floor(x) + ox, math.floor(y) + oy, colour)

    def outline(self, colour):
        """A one-pixel rim of `colour` around everything drawn so far (on a clear picture)."""
        rim = []
        for y in range(self.height):
            for x in range(self.width):
                if self.pixels[y][x] is None and any(
                        self.get(x + dx, y + dy) is not None for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    rim.append((x, y))
        for x, y in rim:
            self.pixels[y][x] = colour

    def png(self):
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for colour in row:
                raw += bytes(colour if colour is not None else (0, 0, 0, 0))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
                chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------------- Pemble
# The small Pemble of the settings pages, facing right, feet on the bottom rows of a 75 by 71 box.
SPRITE_W, SPRITE_H = 75, 71


def pemble(feet=(0, 0), lift=(0, 0), flippers=(0, 0), bob=0):
    """feet: sideways offsets of the back and front foot; lift: rows each foot is raised; flippers: how far each
    flipper swings forward (negative: back); bob: rows the body sinks."""
    s = Picture(SPRITE_W, SPRITE_H)
    cx = 36
    for offset, raised, colour in ((feet[0] - 5, lift[0], BEAK_DARK), (feet[1] + 4, lift[1], BEAK)):
        y = 66 - raised
        s.rect(cx + offset - 3, y, cx + offset + 4, y + 2, colour)
    top = 12 + bob
    s.ellipse(cx, 46 + bob, 17, 21, FEATHER)
    s.ellipse(cx + 1, top + 14, 13, 13, FEATHER)
    s.ellipse(cx + 1, 49 + bob, 12, 16, BELLY)
    s.ellipse(cx + 3, top + 19, 8, 8, BELLY)
    s.ellipse(cx + 1, 59 + bob, 11, 5, BELLY_SHADE, where=lambda x, y: y >= 59 + bob)
    s.ellipse(cx - 2, top + 3, 7, 3, FEATHER_LIGHT)
    ex, ey = cx + 6, top + 12
    s.rect(ex, ey - 2, ex + 1, ey + 1, INK)
    s.put(ex + 1, ey - 2, EYE_SHINE)
    s.rect(ex, ey + 3, ex + 2, ey + 4, CHEEK)
    bx, by = cx + 12, top + 14
    s.rect(bx, by, bx + 4, by + 1, BEAK)
    s.rect(bx, by + 2, bx + 3, by + 2, BEAK_DARK)
    shoulder = 40 + bob
    for side, swing in ((-1, flippers[0]), (1, flippers[1])):
        start = (cx + side * 10, shoulder - 2)
        end = (cx + side * 16 + swing, shoulder + 14)
        s.line(start[0], start[1], end[0], end[1], FEATHER_LIGHT if side > 0 else FEATHER, 3)
    s.outline(INK)
    return s


def sprites():
    frames = {"pemble-idle": pemble()}
    steps = (((-2, 2), (0, 2), (-2, 2), 0), ((0, 0), (0, 0), (0, 0), 1), ((2, -2), (2, 0), (2, -2), 0),
             ((0, 0), (0, 0), (0, 0), 1))
    for i, (feet, lift, flippers, bob) in enumerate(steps, start=1):
        frames["pemble-walk-%d" % i] = pemble(feet=feet, lift=lift, flippers=flippers, bob=bob)
    return frames


def app_icon():
    """A rounded square in the feather colour with Pemble's face."""
    size = 68
    s = Picture(size, size)
    r = 15
    for y in range(size):
        for x in range(size):
            qx, qy = max(abs(x + 0.5 - size / 2) - (size / 2 - r), 0), max(abs(y + 0.5 - size / 2) - (size / 2 - r), 0)
            if math.hypot(qx, qy) <= r:
                s.put(x, y, FEATHER)
    s.ellipse(34, 42, 20, 18, BELLY)
    s.ellipse(34, 28, 24, 12, FEATHER, where=lambda x, y: y < 30)
    for ex in (25, 43):
        s.rect(ex - 2, 31, ex + 1, 35, INK)
        s.put(ex, 32, EYE_SHINE)
        s.rect(ex - 3, 38, ex + 2, 39, CHEEK)
    s.rect(30, 38, 37, 40, BEAK)
    s.rect(31, 41, 36, 42, BEAK_DARK)
    return s


# ------------------------------------------------------------------------------------------------------ covers
COVER_W, COVER_H = 240, 160


def cover(sky, ground, draw):
    s = Picture(COVER_W, COVER_H)
    for y in range(COVER_H):
        t = y / (COVER_H - 1)
        colour = tuple(int(round(sky[i] + (ground[i] - sky[i]) * t)) for i in range(3)) + (255,)
        for x in range(COVER_W):
            s.pixels[y][x] = colour
    draw(s)
    return s


def pack_pemble(s):
    s.ellipse(120, 150, 140, 40, rgb("d9eef2"))
    for i, (x, y) in enumerate(((40, 30), (200, 24), (170, 60), (70, 70))):
        s.rect(x, y, x + 3 + i % 2, y + 3 + i % 2, rgb("ffffff"))
    small = pemble()
    for y in range(SPRITE_H):
        for x in range(SPRITE_W):
            colour = small.pixels[y][x]
            if colour is not None:
                s.rect(82 + x * 1, 30 + y * 1 + 20, 82 + x * 1, 30 + y * 1 + 20, colour)


def pack_soldier(s):
    s.rect(0, 110, COVER_W, COVER_H, rgb("4d5a2e"))
    for x in range(0, COVER_W, 24):
        s.rect(x, 104, x + 12, 110, rgb("3c4724"))
    s.ring(120, 64, 34, 5, rgb("e0d8b0"))
    s.line(86, 64, 154, 64, rgb("e0d8b0"), 3)
    s.line(120, 30, 120, 98, rgb("e0d8b0"), 3)


def pack_redalert(s):
    s.ellipse(120, 70, 46, 46, rgb("c8281e"))
    s.ellipse(120, 70, 30, 30, rgb("f04a32"))
    for i in range(6):
        a = i * math.pi / 3
        s.line(120 + 52 * math.cos(a), 70 + 52 * math.sin(a), 120 + 70 * math.cos(a), 70 + 70 * math.sin(a),
               rgb("ffcf40"), 4)


def pack_mission(s):
    s.rect(112, 40, 128, 110, rgb("f2f2ee"))
    s.ellipse(120, 40, 8, 16, rgb("f2f2ee"), where=lambda x, y: y <= 40)
    s.rect(104, 90, 111, 112, rgb("c8c8c0"))
    s.rect(129, 90, 136, 112, rgb("c8c8c0"))
    for i in range(5):
        s.ellipse(120 + (i - 2) * 6, 122 + i % 2 * 4, 9, 12, rgb("ffb040"))
    s.rect(0, 140, COVER_W, COVER_H, rgb("3a3a44"))


def pack_apollo(s):
    s.ellipse(170, 50, 26, 26, rgb("e8e4d8"))
    s.ellipse(162, 44, 5, 5, rgb("c8c2b2"))
    s.ellipse(178, 58, 4, 4, rgb("c8c2b2"))
    s.ellipse(120, 170, 150, 50, rgb("9a968c"))
    s.rect(70, 100, 96, 116, rgb("d8b040"))
    s.line(70, 116, 62, 128, rgb("c0c0c0"), 2)
    s.line(96, 116, 104, 128, rgb("c0c0c0"), 2)


def pack_space(s):
    for i in range(40):
        x, y = (i * 73) % COVER_W, (i * 41) % COVER_H
        s.put(x, y, rgb("ffffff"))
    s.ellipse(120, 80, 30, 30, rgb("d8a060"))
    s.ellipse(120, 80, 56, 9, rgb("e8c890"), where=lambda x, y: abs(y + 0.5 - 80) > 3 or abs(x + 0.5 - 120) > 30)
    s.ellipse(120, 80, 30, 30, rgb("d8a060"), where=lambda x, y: y < 80)


def pack_signals(s):
    for i, r in enumerate((18, 34, 50, 66)):
        s.ring(60, 120, r, 4, rgb("7fe0c0") if i % 2 == 0 else rgb("4fb09a"))
    for x in range(110, 230, 2):
        y = 60 + 22 * math.sin((x - 110) / 9.0)
        s.rect(x, y, x + 1, y + 2, rgb("e8f8f0"))


def pack_desk(s):
    s.rect(0, 112, COVER_W, COVER_H, rgb("8a5a34"))
    s.ellipse(120, 96, 40, 32, rgb("e8c050"), where=lambda x, y: y <= 100)
    s.rect(76, 100, 164, 108, rgb("c89a30"))
    s.ellipse(120, 60, 6, 6, rgb("c89a30"))


COVERS = {
    "pemble": (rgb("9fd6e8"), rgb("e8f4f8"), pack_pemble),
    "soldier": (rgb("a8b48a"), rgb("6a7a42"), pack_soldier),
    "redalert": (rgb("2a0c0c"), rgb("5a1a14"), pack_redalert),
    "mission": (rgb("6aa0d8"), rgb("d8e8f4"), pack_mission),
    "apollo": (rgb("0a0e1e"), rgb("1c2238"), pack_apollo),
    "space": (rgb("14102a"), rgb("2a1e48"), pack_space),
    "signals": (rgb("0e2a2a"), rgb("14403a"), pack_signals),
    "desk": (rgb("f4e4c8"), rgb("e0c498"), pack_desk),
}


def write(folder, name, picture):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name + ".png"), "wb") as out:
        out.write(picture.png())


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    settings = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "settings", "art")
    sounds = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, "src", "sounds", "art")
    for name, picture in sprites().items():
        write(settings, name, picture)
    write(settings, "app-icon", app_icon())
    for pack, (sky, ground, draw) in COVERS.items():
        write(sounds, "pack-" + pack, cover(sky, ground, draw))


if __name__ == "__main__":
    main()
