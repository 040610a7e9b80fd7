#!/usr/bin/env python3
"""Draws the screen saver's pixel-art sprites ("saver-<name>.png"): the den lit and unlit, the sea fan, the kelp,
Pemble's poses and the eight shells. The saver scales them up by whole sprite pixels with nearest-neighbour
filtering, so every picture is a small grid of flat colours. Pure Python and fully deterministic: a re-run writes
the same bytes.

    scripts/make-saver-art.py [output folder]      # default: src/saver/art

Pemble's sprites are 160 by 132 pixels; his feet stand at column 76 facing right and at column 84 facing left
(the "-left" sprites are mirror images), and his hands hold a shell at the points the den view expects: 9.2
pixels in front of the feet and 81.3 pixels below the top while walking, 18.5 / 113.5 reaching into the pile and
25.3 / 113.4 pushing into the den.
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


class Sprite:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[None] * width for _ in range(height)]

    def put(self, x, y, colour):
        x, y = int(round(x)), int(round(y))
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
        """A one-pixel rim of `colour` around everything drawn so far."""
        rim = []
        for y in range(self.height):
            for x in range(self.width):
                if self.pixels[y][x] is None and any(
                        self.get(x + dx, y + dy) is not None for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    rim.append((x, y))
        for x, y in rim:
            self.pixels[y][x] = colour

    def mirrored(self):
        other = Sprite(self.width, self.height)
        other.pixels = [list(reversed(row)) for row in self.pixels]
        return other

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
# A round little penguin. Feet at column 76 (facing right), the bottom row is 131.
PEMBLE_W, PEMBLE_H = 160, 132
FOOT_X = 76


def pemble(eyes="open", flippers=("down", "down"), feet=(0, 0), lean=0, lift=(0, 0), beak="shut", squash=0):
    """flippers: (back, front), each "down", "up", "wave", "hold", "reach" or "tuck"; feet: sideways offsets of the
    back and front foot; lift: how many rows each foot is raised; lean: columns the head moves forward."""
    s = Sprite(PEMBLE_W, PEMBLE_H)
    cx = FOOT_X
    # Feet first, so the body overlaps their heels.
    for offset, raised, colour in ((feet[0] - 9, lift[0], BEAK_DARK), (feet[1] + 8, lift[1], BEAK)):
        y = 128 - raised
        s.rect(cx + offset - 6, y, cx + offset + 8, y + 3, colour)
    body_top = 44 + squash
    # Body: a tall egg, heavier at the bottom; the head leans forward.
    s.ellipse(cx + lean * 0.3, 96, 28, 34 - squash / 2, FEATHER)
    s.ellipse(cx + lean, body_top + 24, 22, 24, FEATHER)
    s.ellipse(cx + 1 + lean * 0.3, 100, 20, 27 - squash / 2, BELLY)
    s.ellipse(cx + 4 + lean * 0.8, body_top + 34, 14, 14, BELLY)
    s.ellipse(cx + 1 + lean * 0.3, 118, 18, 8, BELLY_SHADE, where=lambda x, y: y >= 118)
    # A light crest.
    s.ellipse(cx - 4 + lean, body_top + 6, 12, 5, FEATHER_LIGHT)
    # Face.
    ex, ey = cx + 10 + lean, body_top + 20
    if eyes == "open":
        s.rect(ex - 1, ey - 3, ex + 2, ey + 2, INK)
        s.put(ex + 1, ey - 2, EYE_SHINE)
    elif eyes == "happy":
        s.line(ex - 2, ey + 1, ex, ey - 2, INK, 2)
        s.line(ex, ey - 2, ex + 3, ey + 1, INK, 2)
    else:  # closed
        s.rect(ex - 2, ey, ex + 3, ey + 1, INK)
    s.rect(ex - 1, ey + 5, ex + 3, ey + 7, CHEEK)
    bx, by = cx + 20 + lean, body_top + 24
    s.rect(bx, by, bx + 8, by + 2, BEAK)
    s.rect(bx, by + 3, bx + 6, by + 4, BEAK_DARK if beak == "shut" else INK)
    if beak == "open":
        s.rect(bx, by + 5, bx + 6, by + 6, BEAK)
    # Flippers from the shoulders.
    shoulder_y = body_top + 44
    ends = {
        "down": lambda side: (cx + side * 27, shoulder_y + 26),
        "tuck": lambda side: (cx + side * 22, shoulder_y + 22),
        "up": lambda side: (cx + side * 34, shoulder_y - 30),
        "wave": lambda side: (cx + side * 30, shoulder_y - 34),
        "hold": lambda side: (cx + 9.2, 81.3),
        "reach": lambda side: (cx + 18.5, 113.5),
    }
    for side, kind in ((-1, flippers[0]), (1, flippers[1])):
        start = (cx + side * 16 + lean * 0.5, shoulder_y - 4)
        end = ends[kind](side)
        s.line(start[0], start[1], end[0], end[1], FEATHER_LIGHT if side > 0 else FEATHER, 6)
        s.ellipse(end[0], end[1], 3.5, 3.5, FEATHER_LIGHT if side > 0 else FEATHER)
    s.outline(INK)
    return s


def pemble_sprites():
    sprites = {
        "pemble-idle": pemble(),
        "pemble-blink": pemble(eyes="closed"),
        "pemble-sleep": pemble(eyes="closed", flippers=("tuck", "tuck"), squash=4, lean=-2),
        "pemble-cheer": pemble(eyes="happy", flippers=("up", "up"), beak="open"),
        "pemble-wave": pemble(flippers=("down", "wave"), beak="open"),
        "pemble-reach": pemble(flippers=("down", "reach"), lean=10),
        "pemble-grip": pemble(flippers=("down", "reach"), lean=10, eyes="happy"),
    }
    steps = ((-4, 4, 0, 3), (0, 0, 0, 0), (4, -4, 3, 0), (0, 0, 0, 0))
    for i, (back, front, lift_back, lift_front) in enumerate(steps, start=1):
        sprites["pemble-walk-%d" % i] = pemble(feet=(back, front), lift=(lift_back, lift_front),
                                               flippers=("down" if i % 2 else "tuck", "tuck" if i % 2 else "down"))
        carry = pemble(feet=(back, front), lift=(lift_back, lift_front), flippers=("hold", "hold"), lean=2)
        sprites["pemble-carry-%d-left" % i] = carry.mirrored()
    sprites["pemble-push-left"] = pushed()
    return sprites


def pushed():
    """Pushing into the den, facing left: the mirror of a push to the right, both hands low and forward."""
    s = pemble(flippers=("down", "down"), lean=12, feet=(-8, 5), lift=(0, 0))
    cx = FOOT_X
    for dy in (0, 5):
        s.line(cx + 14, 86 + dy, cx + 25.3, 113.4, FEATHER_LIGHT, 5)
    s.ellipse(cx + 25.3, 113.4, 3.5, 3.5, FEATHER_LIGHT)
    return s.mirrored()


# ------------------------------------------------------------------------------------------------------ shells
SHELL_W, SHELL_H = 26, 18
SHELL_COLOURS = [
    (rgb("f2c6a0"), rgb("d98f5c")),  # peach
    (rgb("f4e3c1"), rgb("c9a66b")),  # sand
    (rgb("e8a0b4"), rgb("b86a84")),  # pink
    (rgb("9fd3d6"), rgb("5a9ea6")),  # sea green
    (rgb("f0d36a"), rgb("c39a2c")),  # yellow
    (rgb("c7b0e0"), rgb("8a6fb0")),  # lilac
    (rgb("f4f0e8"), rgb("b8ada0")),  # pearl
    (rgb("e2825a"), rgb("a84f2e")),  # coral
]


def shell(kind):
    light, dark = SHELL_COLOURS[kind]
    s = Sprite(SHELL_W, SHELL_H)
    shape = kind % 4
    if shape == 0:  # scallop: a fan with ribs and a hinge
        s.ellipse(13, 13, 12, 12, light, where=lambda x, y: y <= 14)
        s.rect(9, 14, 16, 16, dark)
        for rib in range(-4, 5, 2):
            s.line(12.5, 15, 12.5 + rib * 2.6, 3, dark)
    elif shape == 1:  # spiral snail
        s.ellipse(12, 10, 10, 7, light)
        for i in range(40):
            a = i / 40 * 4 * math.pi
            r = 7 * (1 - i / 44)
            s.put(12 + math.cos(a) * r, 10 + math.sin(a) * r * 0.7, dark)
        s.rect(19, 12, 24, 15, light)
    elif shape == 2:  # clam
        s.ellipse(13, 10, 12, 7, light)
        for y in (7, 10, 13):
            s.line(4, y, 22, y, dark)
    else:  # conch
        s.ellipse(11, 11, 9, 6, light)
        s.line(16, 8, 24, 3, light, 3)
        s.line(4, 14, 1, 16, dark, 2)
        for x in (7, 11, 15):
            s.line(x, 6, x - 1, 15, dark)
    s.outline(INK)
    return s


# --------------------------------------------------------------------------------------------- the den itself
DEN_W, DEN_H = 660, 300  # 0.8 scene units a pixel; the foot stands 28.4 units up, the sand line 53 rows above it
ROCK = rgb("4a3f38")
ROCK_LIGHT = rgb("5e5148")
ROCK_DARK = rgb("342c27")
MOUTH = rgb("120e0c")
WOOD = rgb("5c4333")
WOOD_DARK = rgb("3e2d22")
NEON = rgb("2ec8f0")
NEON_CORE = rgb("d8f6ff")
NEON_OFF = rgb("3b4a52")
NEON_OFF_CORE = rgb("56666e")

# 4 by 5 letters for the sign.
LETTERS = {
    "D": ["###.", "#..#", "#..#", "#..#", "###."],
    "E": ["####", "#...", "###.", "#...", "####"],
    "N": ["#..#", "##.#", "#.##", "#..#", "#..#"],
}


def den(lit):
    s = Sprite(DEN_W, DEN_H)
    ground = DEN_H - 53  # the row of the sand line
    # The mound: a wide half-dome of stacked stones.
    s.ellipse(250, ground + 10, 250, 200, ROCK, where=lambda x, y: True)
    s.ellipse(250, ground + 10, 236, 186, ROCK_LIGHT, where=lambda x, y: (x // 22 + y // 14) % 3 == 0)
    for y in range(0, DEN_H):
        for x in range(0, DEN_W):
            if s.pixels[y][x] is not None and ((x * 7 + y * 13) % 53 == 0 or (x // 22 + y // 14) % 5 == 1 and
                                               (x % 22 == 0 or y % 14 == 0)):
                s.pixels[y][x] = ROCK_DARK
    # Below the sand line the den is buried: nothing shows there.
    for y in range(ground + 1, DEN_H):
        s.pixels[y] = [None] * DEN_W
    # The mouth: an arch centred on column 389, its floor on the sand line.
    s.ellipse(389, ground, 46, 80, ROCK_DARK, where=lambda x, y: y <= ground)
    s.ellipse(389, ground, 38, 72, MOUTH, where=lambda x, y: y <= ground)
    # A lamp beside the door, warm when the sign is lit.
    s.rect(443, ground - 70, 447, ground - 56, WOOD_DARK)
    s.ellipse(445, ground - 76, 5, 6, rgb("f0c060") if lit else rgb("5a5040"))
    # The sign on two posts: columns 464 to 652, rows 39 to 96.
    for post in (486, 630):
        s.rect(post, 96, post + 5, ground, WOOD)
        s.rect(post + 4, 96, post + 5, ground, WOOD_DARK)
    s.rect(464, 39, 652, 96, WOOD_DARK)
    s.rect(468, 43, 648, 92, rgb("1c1714"))
    tube, core = (NEON, NEON_CORE) if lit else (NEON_OFF, NEON_OFF_CORE)
    # The tube's frame.
    s.rect(474, 48, 642, 50, tube)
    s.rect(474, 85, 642, 87, tube)
    s.rect(474, 48, 476, 87, tube)
    s.rect(640, 48, 642, 87, tube)
    # "DEN" in letters of 7 by 5 tube pixels a cell.
    x0 = 510
    for letter in "DEN":
        for row, bits in enumerate(LETTERS[letter]):
            for col, bit in enumerate(bits):
                if bit == "#":
                    s.rect(x0 + col * 7, 56 + row * 5, x0 + col * 7 + 6, 56 + row * 5 + 4, tube)
                    s.rect(x0 + col * 7 + 2, 56 + row * 5 + 2, x0 + col * 7 + 4, 56 + row * 5 + 2, core)
        x0 += 34
    s.outline(INK)
    return s


# ------------------------------------------------------------------------------------------- sea fan and kelp
def sea_fan():
    s = Sprite(64, 72)
    colour, tip = rgb("c8506a"), rgb("e88aa0")

    def branch(x, y, angle, length, depth):
        x1, y1 = x + math.cos(angle) * length, y - math.sin(angle) * length
        s.line(x, y, x1, y1, colour, 2 if depth < 2 else 1)
        if depth >= 5:
            s.put(x1, y1, tip)
            return
        for turn in (-0.42, 0.38):
            branch(x1, y1, angle + turn, length * 0.72, depth + 1)

    s.rect(30, 64, 33, 71, colour)
    branch(31.5, 65, math.pi / 2, 17, 0)
    return s


def kelp():
    s = Sprite(28, 128)
    stem, leaf, leaf_dark = rgb("3f6b3a"), rgb("5a8f4a"), rgb("2e5029")
    for y in range(128):
        x = 13 + math.sin(y / 11) * 3
        s.rect(x, y, x + 1, y, stem)
        if y % 16 == 8 and y < 120:
            side = 1 if (y // 16) % 2 else -1
            for i in range(9):
                s.rect(x + side * (2 + i), y - i // 2, x + side * (2 + i), y - i // 2 + 2, leaf)
            s.put(x + side * 3, y + 1, leaf_dark)
    s.rect(11, 124, 16, 127, leaf_dark)
    s.outline(rgb("1d2e1a"))
    return s


def sprites():
    art = {
        "den": den(True),
        "den_off": den(False),
        "sea-fan": sea_fan(),
        "kelp": kelp(),
    }
    art.update(pemble_sprites())
    for kind in range(8):
        art["shell-%d" % (kind + 1)] = shell(kind)
    return art


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "saver", "art")
    os.makedirs(folder, exist_ok=True)
    for name, sprite in sorted(sprites().items()):
        with open(os.path.join(folder, "saver-%s.png" % name), "wb") as out:
            out.write(sprite.png())


if __name__ == "__main__":
    main()
