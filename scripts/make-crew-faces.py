#!/usr/bin/env python3
"""Draws the crew's portraits: one simple face for each built-in member, "newcomer" (someone new) and "aurelia"
(the chief of staff), as "crew-<face>.jpg", 128 by 128 pixels. Pure Python (a small baseline JPEG writer below) and
fully deterministic: a re-run writes the same bytes. The build places the files in the application's data folder.

    scripts/make-crew-faces.py [output folder]      # default: resources/crew
"""

import math
import os
import struct
import sys

SIZE = 128
SAMPLES = 3  # supersampling per axis, for smooth edges

# face: background, skin, hair colour, hair style, headwear, extras
FACES = {
    "wren": ((0x2E, 0x4A, 0x6B), (0xF1, 0xC9, 0xA5), (0x8A, 0x4B, 0x2A), "long", "cap", {"scarf"}),
    "bram": ((0x6B, 0x2E, 0x2E), (0xE0, 0xAC, 0x83), (0x3B, 0x2A, 0x1E), "short", "helmet", {"moustache"}),
    "edda": ((0x4C, 0x3B, 0x6B), (0xF5, 0xD6, 0xBA), (0xC9, 0x9A, 0x3E), "bun", None, {"glasses"}),
    "tom": ((0x2F, 0x5D, 0x62), (0xD8, 0xA6, 0x7E), (0xE8, 0xE8, 0xE8), "bald", "souwester", {"beard"}),
    "finn": ((0x8A, 0x5A, 0x00), (0xF0, 0xC2, 0x9A), (0xB5, 0x55, 0x22), "short", "tricorne", set()),
    "flick": ((0x2F, 0x6B, 0x3A), (0xC6, 0x8C, 0x5E), (0x1E, 0x1A, 0x18), "curly", "beret", set()),
    "marco": ((0x5A, 0x4A, 0x1E), (0xE6, 0xB8, 0x8E), (0x2B, 0x22, 0x1A), "short", None, {"glasses", "moustache"}),
    "cora": ((0x1F, 0x4E, 0x5A), (0x9C, 0x6B, 0x4A), (0x1A, 0x12, 0x0E), "long", None, {"earrings"}),
    "dougal": ((0x5C, 0x3D, 0x2E), (0xEA, 0xC0, 0x9C), (0xA8, 0x3C, 0x17), "short", "flatcap", {"beard"}),
    "marla": ((0x7A, 0x2E, 0x52), (0xD9, 0x9E, 0x76), (0x4A, 0x2A, 0x1A), "curly", "headscarf", {"earrings"}),
    "semicolon": ((0x3A, 0x32, 0x2C), (0xE6, 0x9A, 0x4A), (0xE6, 0x9A, 0x4A), "cat", None, {"whiskers"}),
    "pip": ((0x2E, 0x5E, 0x8A), (0xF3, 0xD0, 0xB0), (0xD8, 0xB0, 0x5A), "messy", None, {"freckles"}),
    "hilda": ((0x4A, 0x4A, 0x52), (0xE2, 0xB0, 0x8A), (0x8A, 0x2A, 0x1A), "braids", None, {"apron"}),
    "ivy": ((0x3E, 0x6B, 0x2E), (0xF0, 0xCF, 0xAE), (0x6B, 0x3E, 0x1E), "long", "strawhat", set()),
    "mort": ((0x26, 0x20, 0x1C), (0xE4, 0xD8, 0xCC), (0x30, 0x30, 0x30), "slick", "tophat", set()),
    "zephyr": ((0x3B, 0x5F, 0x9A), (0xB8, 0x84, 0x60), (0xF4, 0xF0, 0xE8), "messy", None, {"goggles"}),
    "newcomer": ((0x6B, 0x62, 0x5A), (0xCF, 0xC6, 0xBC), (0x9A, 0x90, 0x88), "short", None, {"blank"}),
    "aurelia": ((0xA8, 0x3C, 0x17), (0xF1, 0xCC, 0xA8), (0x2A, 0x1A, 0x12), "long", None, {"glasses", "collar"}),
}


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def triangle(ax, ay, bx, by, cx, cy):
    def inside(x, y):
        d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by)
        d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy)
        d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return inside


def both(a, b):
    return lambda x, y: a(x, y) and b(x, y)


def shade(colour, amount):
    return tuple(max(0, min(255, int(c * amount))) for c in colour)


def layers(face):
    """The face as (shape, colour) pairs, drawn in order, in a 0..1 square."""
    background, skin, hair, style, headwear, extras = FACES[face]
    dark = (0x1A, 0x16, 0x14)
    out = []
    # shoulders and clothes
    clothes = shade(background, 0.55) if "apron" not in extras else (0x8A, 0x6A, 0x4A)
    out.append((ellipse(0.5, 1.05, 0.42, 0.3), clothes))
    if "collar" in extras:
        out.append((triangle(0.40, 0.76, 0.60, 0.76, 0.5, 0.88), (0xFF, 0xFF, 0xFF)))
    if "scarf" in extras:
        out.append((ellipse(0.5, 0.8, 0.2, 0.06), (0xC8, 0x4B, 0x20)))
    out.append((box(0.44, 0.66, 0.56, 0.8), shade(skin, 0.9)))
    # hair behind the head
    if style in ("long", "braids"):
        out.append((ellipse(0.5, 0.52, 0.27, 0.3), hair))
        if style == "braids":
            out.append((ellipse(0.25, 0.72, 0.05, 0.12), hair))
            out.append((ellipse(0.75, 0.72, 0.05, 0.12), hair))
    if style == "bun":
        out.append((circle(0.5, 0.18, 0.1), hair))
    if style == "cat":
        out.append((triangle(0.26, 0.42, 0.36, 0.16, 0.46, 0.36), skin))
        out.append((triangle(0.74, 0.42, 0.64, 0.16, 0.54, 0.36), skin))
        out.append((triangle(0.31, 0.38, 0.36, 0.24, 0.42, 0.35), (0xF4, 0xB8, 0xA0)))
        out.append((triangle(0.69, 0.38, 0.64, 0.24, 0.58, 0.35), (0xF4, 0xB8, 0xA0)))
    # head and ears
    if style != "cat":
        out.append((circle(0.27, 0.5, 0.05), shade(skin, 0.92)))
        out.append((circle(0.73, 0.5, 0.05), shade(skin, 0.92)))
    out.append((ellipse(0.5, 0.48, 0.22, 0.25), skin))
    if "earrings" in extras:
        out.append((circle(0.27, 0.57, 0.018), (0xE6, 0xB9, 0x5C)))
        out.append((circle(0.73, 0.57, 0.018), (0xE6, 0xB9, 0x5C)))
    # hair on top
    top = both(ellipse(0.5, 0.42, 0.235, 0.27), lambda x, y: y < 0.34)
    if style in ("short", "long", "braids", "bun"):
        out.append((top, hair))
    if style == "slick":
        out.append((both(top, lambda x, y: y < 0.31 + 0.06 * (x - 0.3)), hair))
    if style == "curly":
        for i in range(7):
            angle = math.pi * (0.9 + 1.2 * i / 6)
            out.append((circle(0.5 + 0.2 * math.cos(angle), 0.4 + 0.2 * math.sin(angle), 0.075), hair))
    if style == "messy":
        out.append((top, hair))
        for cx in (0.36, 0.48, 0.6):
            out.append((triangle(cx - 0.06, 0.24, cx + 0.06, 0.24, cx + 0.02, 0.14), hair))
    if style == "bald":
        out.append((both(ellipse(0.5, 0.48, 0.225, 0.255), lambda x, y: y > 0.36 and y < 0.44 and abs(x - 0.5) > 0.17), hair))
    # eyes, brows, nose and mouth
    eye = dark
    if "blank" in extras:
        out.append((circle(0.41, 0.48, 0.022), shade(skin, 0.7)))
        out.append((circle(0.59, 0.48, 0.022), shade(skin, 0.7)))
        out.append((box(0.44, 0.6, 0.56, 0.615), shade(skin, 0.7)))
    else:
        if style == "cat":
            out.append((ellipse(0.41, 0.48, 0.035, 0.045), (0x9A, 0xC8, 0x4A)))
            out.append((ellipse(0.59, 0.48, 0.035, 0.045), (0x9A, 0xC8, 0x4A)))
            out.append((ellipse(0.41, 0.48, 0.01, 0.04), eye))
            out.append((ellipse(0.59, 0.48, 0.01, 0.04), eye))
            out.append((triangle(0.47, 0.55, 0.53, 0.55, 0.5, 0.585), (0xD8, 0x6A, 0x6A)))
        else:
            out.append((circle(0.41, 0.48, 0.022), eye))
            out.append((circle(0.59, 0.48, 0.022), eye))
            out.append((box(0.36, 0.425, 0.45, 0.437), shade(hair, 0.8)))
            out.append((box(0.55, 0.425, 0.64, 0.437), shade(hair, 0.8)))
            out.append((ellipse(0.5, 0.55, 0.025, 0.035), shade(skin, 0.85)))
        smile = both(ring(0.5, 0.56, 0.08, 0.018), lambda x, y: y > 0.6)
        out.append((smile, (0x8A, 0x3A, 0x2A)))
    if "freckles" in extras:
        for fx, fy in ((0.37, 0.55), (0.4, 0.57), (0.6, 0.57), (0.63, 0.55)):
            out.append((circle(fx, fy, 0.009), shade(skin, 0.75)))
    if "whiskers" in extras:
        for y in (0.565, 0.59):
            out.append((box(0.22, y - 0.004, 0.4, y + 0.004), dark))
            out.append((box(0.6, y - 0.004, 0.78, y + 0.004), dark))
    if "moustache" in extras:
        out.append((ellipse(0.45, 0.6, 0.06, 0.018), hair))
        out.append((ellipse(0.55, 0.6, 0.06, 0.018), hair))
    if "beard" in extras:
        out.append((both(ellipse(0.5, 0.58, 0.23, 0.17), lambda x, y: y > 0.57 and not (abs(x - 0.5) < 0.07 and y < 0.64)), hair))
    if "glasses" in extras:
        out.append((ring(0.41, 0.48, 0.05, 0.014), dark))
        out.append((ring(0.59, 0.48, 0.05, 0.014), dark))
        out.append((box(0.46, 0.475, 0.54, 0.487), dark))
    if "goggles" in extras:
        out.append((box(0.27, 0.33, 0.73, 0.37), (0x5A, 0x3A, 0x1E)))
        out.append((circle(0.41, 0.35, 0.055), (0x9A, 0xD0, 0xE0)))
        out.append((circle(0.59, 0.35, 0.055), (0x9A, 0xD0, 0xE0)))
    # headwear
    if headwear == "cap":
        out.append((both(ellipse(0.5, 0.32, 0.24, 0.14), lambda x, y: y < 0.32), (0x1F, 0x2E, 0x4A)))
        out.append((ellipse(0.62, 0.31, 0.16, 0.03), (0x1F, 0x2E, 0x4A)))
    if headwear == "helmet":
        out.append((both(ellipse(0.5, 0.34, 0.26, 0.18), lambda x, y: y < 0.34), (0x9A, 0x9A, 0xA4)))
        out.append((box(0.22, 0.32, 0.78, 0.36), (0x7A, 0x7A, 0x84)))
        out.append((triangle(0.47, 0.17, 0.53, 0.17, 0.5, 0.08), (0xC8, 0x4B, 0x20)))
    if headwear == "souwester":
        out.append((both(ellipse(0.5, 0.33, 0.22, 0.15), lambda x, y: y < 0.33), (0xE6, 0xB9, 0x1E)))
        out.append((ellipse(0.5, 0.34, 0.33, 0.05), (0xE6, 0xB9, 0x1E)))
    if headwear == "tricorne":
        out.append((triangle(0.2, 0.34, 0.8, 0.34, 0.5, 0.12), (0x2A, 0x1E, 0x3A)))
        out.append((box(0.2, 0.32, 0.8, 0.35), (0xE6, 0xB9, 0x5C)))
    if headwear == "beret":
        out.append((ellipse(0.45, 0.27, 0.24, 0.09), (0xA3, 0x2A, 0x1D)))
        out.append((circle(0.45, 0.175, 0.02), (0xA3, 0x2A, 0x1D)))
    if headwear == "flatcap":
        out.append((both(ellipse(0.5, 0.31, 0.25, 0.12), lambda x, y: y < 0.33), (0x6B, 0x5A, 0x3A)))
        out.append((ellipse(0.5, 0.33, 0.27, 0.03), (0x5A, 0x4A, 0x2E)))
    if headwear == "headscarf":
        out.append((both(ellipse(0.5, 0.38, 0.26, 0.22), lambda x, y: y < 0.37), (0xE6, 0xB9, 0x5C)))
        out.append((circle(0.76, 0.38, 0.04), (0xE6, 0xB9, 0x5C)))
    if headwear == "strawhat":
        out.append((ellipse(0.5, 0.3, 0.36, 0.06), (0xE6, 0xCC, 0x8A)))
        out.append((both(ellipse(0.5, 0.28, 0.19, 0.12), lambda x, y: y < 0.3), (0xE6, 0xCC, 0x8A)))
        out.append((box(0.31, 0.26, 0.69, 0.29), (0x2F, 0x6B, 0x3A)))
    if headwear == "tophat":
        out.append((box(0.34, 0.06, 0.66, 0.3), dark))
        out.append((box(0.34, 0.24, 0.66, 0.27), (0x6B, 0x2E, 0x52)))
        out.append((ellipse(0.5, 0.3, 0.3, 0.035), dark))
    return background, out


def render(face):
    background, shapes = layers(face)
    pixels = []
    step = 1.0 / (SIZE * SAMPLES)
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            total = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px * SAMPLES + sx + 0.5) * step
                    y = (py * SAMPLES + sy + 0.5) * step
                    colour = background
                    for shape, fill in shapes:
                        if shape(x, y):
                            colour = fill
                    for i in range(3):
                        total[i] += colour[i]
            row.append(tuple(t / (SAMPLES * SAMPLES) for t in total))
        pixels.append(row)
    return pixels


# A small baseline JPEG writer: YCbCr without subsampling, the standard tables at quality 90.

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14,
          21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60,
          61, 54, 47, 55, 62, 63]
LUMA_Q = [16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56, 14, 17, 22, 29,
          51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92, 49, 64, 78, 87, 103, 121,
          120, 101, 72, 92, 95, 98, 112, 100, 103, 99]
CHROMA_Q = [17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99,
            99, 99, 99, 99] + [99] * 32
DC_LUMA = ([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0], list(range(12)))
DC_CHROMA = ([0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0], list(range(12)))
AC_LUMA = ([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D], bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a25262728292a3435363738"
    "393a434445464748494a535455565758595a636465666768696a737475767778797a838485868788898a92939495969798999aa2a3a4a5"
    "a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa"))
AC_CHROMA = ([0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77], bytes.fromhex(
    "000102031104052131061241510761711322328108144291a1b1c109233352f0156272d10a162434e125f11718191a262728292a3536"
    "3738393a434445464748494a535455565758595a636465666768696a737475767778797a82838485868788898a92939495969798999aa2"
    "a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9cad2d3d4d5d6d7d8d9dae2e3e4e5e6e7e8e9eaf2f3f4f5f6f7f8f9fa"))


def scaled(table, quality=90):
    factor = 5000 / quality if quality < 50 else 200 - quality * 2
    return [max(1, min(255, (q * factor + 50) // 100)) for q in table]


def codes(table):
    counts, symbols = table
    result, code, k = {}, 0, 0
    for length in range(1, 17):
        for _ in range(counts[length - 1]):
            result[symbols[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return result


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.count = 0

    def put(self, code, length):
        for i in range(length - 1, -1, -1):
            self.value = (self.value << 1) | ((code >> i) & 1)
            self.count += 1
            if self.count == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = self.count = 0

    def flush(self):
        while self.count:
            self.put(1, 1)


COS = [[math.cos((2 * x + 1) * u * math.pi / 16) * (math.sqrt(0.5) if u == 0 else 1.0) for x in range(8)] for u in range(8)]


def dct(block):
    rows = [[sum(block[y * 8 + x] * COS[u][x] for x in range(8)) / 2 for u in range(8)] for y in range(8)]
    return [sum(rows[y][u] * COS[v][y] for y in range(8)) / 2 for v in range(8) for u in range(8)]


def magnitude(value):
    length = abs(value).bit_length()
    return (value if value >= 0 else value + (1 << length) - 1), length


def encode_block(bits, block, quant, dc_codes, ac_codes, previous):
    coefficients = dct(block)
    zz = [int(round(coefficients[ZIGZAG[i]] / quant[ZIGZAG[i]])) for i in range(64)]
    diff = zz[0] - previous
    value, length = magnitude(diff)
    bits.put(*dc_codes[length])
    bits.put(value, length)
    run = 0
    for coefficient in zz[1:]:
        if coefficient == 0:
            run += 1
            continue
        while run > 15:
            bits.put(*ac_codes[0xF0])
            run -= 16
        value, length = magnitude(coefficient)
        bits.put(*ac_codes[(run << 4) | length])
        bits.put(value, length)
        run = 0
    if run:
        bits.put(*ac_codes[0x00])
    return zz[0]


def jpeg(pixels):
    height, width = len(pixels), len(pixels[0])
    luma_q, chroma_q = scaled(LUMA_Q), scaled(CHROMA_Q)
    planes = [[], [], []]
    for row in pixels:
        for r, g, b in row:
            planes[0].append(0.299 * r + 0.587 * g + 0.114 * b - 128)
            planes[1].append(-0.168736 * r - 0.331264 * g + 0.5 * b)
            planes[2].append(0.5 * r - 0.418688 * g - 0.081312 * b)
    tables = [(luma_q, codes(DC_LUMA), codes(AC_LUMA)), (chroma_q, codes(DC_CHROMA), codes(AC_CHROMA)),
              (chroma_q, codes(DC_CHROMA), codes(AC_CHROMA))]
    bits = Bits()
    previous = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = [planes[c][(by + y) * width + bx + x] for y in range(8) for x in range(8)]
                previous[c] = encode_block(bits, block, *tables[c], previous[c])
    bits.flush()

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, bytes([0]) + bytes(luma_q[z] for z in ZIGZAG) + bytes([1]) + bytes(chroma_q[z] for z in ZIGZAG))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3) + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    for table_class, index, (counts, symbols) in ((0, 0, DC_LUMA), (1, 0, AC_LUMA), (0, 1, DC_CHROMA), (1, 1, AC_CHROMA)):
        out += segment(0xC4, bytes([(table_class << 4) | index]) + bytes(counts) + bytes(symbols))
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += bits.out
    out += b"\xff\xd9"
    return bytes(out)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources", "crew")
    os.makedirs(folder, exist_ok=True)
    for face in FACES:
        with open(os.path.join(folder, "crew-%s.jpg" % face), "wb") as out:
            out.write(jpeg(render(face)))


if __name__ == "__main__":
    main()
