#!/usr/bin/env python3
"""Draws the Awake pages' illustrations: for each kind an outline mask ("awake-<kind>-ink.png") and a mask of
its coloured layer ("awake-<kind>-fill.png"), 192 by 128 pixels, with the shapes, rasteriser and PNG writer of
the clean-up pages' generator (scripts/make-disk-art.py). Only their alpha is used; the application tints them
with the palette. Pure Python and fully deterministic: a re-run writes the same bytes.

    scripts/make-awake-art.py [output folder]      # default: src/awake/art
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("disk_art", os.path.join(HERE, "make-disk-art.py"))
disk_art = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(disk_art)

circle, rounded, outline, line, raster, png = (disk_art.circle, disk_art.rounded, disk_art.outline, disk_art.line,
                                               disk_art.raster, disk_art.png)


def minus(shape, cut):
    """The part of `shape` outside `cut`."""
    return lambda x, y: max(shape(x, y), -cut(x, y))


# Each kind: (ink shapes, fill shapes), all as signed distances in a 96 by 64 unit box (negative inside).
def drawings():
    tower = rounded(40, 22, 16, 34, 2)
    lantern_room = rounded(37, 10, 22, 12, 3)
    lamp_shade = rounded(46, 8, 30, 16, 8)
    crescent = minus(circle(44, 32, 22), circle(56, 24, 19))
    sand = rounded(40, 46, 16, 8, 4)
    seat = rounded(26, 34, 40, 8, 3)
    back = rounded(26, 8, 10, 30, 3)
    cell = rounded(20, 18, 50, 28, 5)
    charge = rounded(25, 23, 22, 18, 2)
    book = rounded(28, 6, 40, 52, 3)
    ribbon = rounded(56, 6, 6, 20, 1)
    window_back = rounded(16, 10, 40, 30, 4)
    window_front = rounded(40, 24, 40, 30, 4)
    return {
        "lighthouse": ([outline(tower), outline(lantern_room), line(34, 56, 62, 56), line(40, 34, 56, 34),
                        line(24, 12, 32, 16), line(64, 16, 72, 12), line(48, 4, 48, 10)],
                       [lantern_room, rounded(40, 34, 16, 8, 0)]),
        "lamp": ([outline(lamp_shade), outline(rounded(28, 52, 34, 6, 3)), line(44, 52, 36, 32),
                  line(36, 32, 54, 22), circle(36, 32, 2.4)], [lamp_shade]),
        "moon": ([outline(crescent), outline(circle(70, 14, 2.5)), outline(circle(78, 34, 1.8)),
                  line(64, 48, 72, 48), line(68, 44, 68, 52)], [crescent]),
        "hourglass": ([line(32, 8, 64, 8), line(32, 56, 64, 56), line(36, 8, 60, 56), line(60, 8, 36, 56)],
                      [sand, circle(48, 32, 3)]),
        "chair": ([outline(seat), outline(back), line(30, 42, 28, 58), line(62, 42, 64, 58), line(40, 42, 40, 54)],
                  [seat, back]),
        "battery": ([outline(cell), outline(rounded(70, 26, 6, 12, 2)), line(56, 26, 52, 32), line(52, 32, 58, 32),
                     line(58, 32, 54, 38)], [charge]),
        "logbook": ([outline(book), line(34, 6, 34, 58), line(40, 20, 52, 20), line(40, 28, 60, 28),
                     line(40, 36, 60, 36), line(40, 44, 54, 44)], [ribbon, rounded(28, 6, 6, 52, 2)]),
        "windows": ([outline(window_back), outline(window_front), line(16, 18, 56, 18), line(40, 32, 80, 32),
                     circle(45, 28, 1.2), circle(49, 28, 1.2)], [window_front]),
    }


def main():
    root = os.path.dirname(HERE)
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "src", "awake", "art")
    os.makedirs(folder, exist_ok=True)
    for kind, (ink, fill) in drawings().items():
        for layer, shapes in (("ink", ink), ("fill", fill)):
            path = os.path.join(folder, "awake-%s-%s.png" % (kind, layer))
            with open(path, "wb") as out:
                out.write(png(raster(shapes)))


if __name__ == "__main__":
    main()
