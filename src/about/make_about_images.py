#!/usr/bin/env python3
"""Writes the about dialog's images next to this script: quenda.ico (the library's icon,
resource 102) and hand.cur (the 32 x 32 monochrome pointing hand shown over the links,
resource 103). Both are drawn here, so the files can be made again at any time:

    python3 src/about/make_about_images.py
"""
import math
import os
import struct

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))

# The hand, one character a pixel: '#' black, 'o' white, '.' transparent. The hot spot is
# the tip of the index finger.
HAND = [
    "......##........................",
    ".....#oo#.......................",
    ".....#oo#.......................",
    ".....#oo#.......................",
    ".....#oo#.......................",
    ".....#oo#.......................",
    ".....#oo###.....................",
    ".....#oo#oo###..................",
    ".....#oo#oo#oo##................",
    ".....#oo#oo#oo#o#...............",
    "..##.#oo#oo#oo#oo#..............",
    ".#oo##oooooooooooo#.............",
    ".#ooo#oooooooooooo#.............",
    "..#oo#oooooooooooo#.............",
    "..#oooooooooooooooo#............",
    "...#ooooooooooooooo#............",
    "...#ooooooooooooooo#............",
    "....#oooooooooooooo#............",
    "....#ooooooooooooo#.............",
    ".....#oooooooooooo#.............",
    ".....#ooooooooooo#..............",
    "......#oooooooooo#..............",
    "......#oooooooooo#..............",
    "......############..............",
] + ["." * SIZE] * 8
HOT_SPOT = (6, 0)


def mask_rows(pick):
    """1-bit rows, bottom row first, each padded to 32 bits."""
    rows = []
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            if pick(x, y):
                bits |= 1 << (SIZE - 1 - x)
        rows.append(struct.pack(">I", bits))
    return b"".join(rows)


def bitmap_header(bits_per_pixel, image_size):
    # Height counts the colour image and the AND mask together.
    return struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, bits_per_pixel, 0, image_size,
                       0, 0, 0, 0)


def cursor_file():
    xor = mask_rows(lambda x, y: HAND[y][x] == "o")
    and_mask = mask_rows(lambda x, y: HAND[y][x] == ".")
    palette = struct.pack("<II", 0x000000, 0xFFFFFF)
    image = bitmap_header(1, len(xor) + len(and_mask)) + palette + xor + and_mask
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, HOT_SPOT[0], HOT_SPOT[1], len(image), 22)
    return struct.pack("<HHH", 0, 2, 1) + entry + image


def icon_pixel(x, y):
    """The library's icon: a white ring with a tail on a blue tile, over three bus nodes."""
    cx, cy = 15.5, 13.0
    px, py = x + 0.5, y + 0.5
    tile = 2 <= x <= 29 and 2 <= y <= 29 and not (
        (x in (2, 29)) and (y in (2, 29)))
    if not tile:
        return None
    r = math.hypot(px - cx, py - cy)
    ring = 6.0 <= r <= 9.0
    tail = abs((px - cx) - (py - cy)) <= 1.6 and 4.0 <= px - cx <= 11.0
    bus = 25 <= y <= 26 and 6 <= x <= 25
    node = any(math.hypot(px - nx, py - 25.5) <= 2.2 for nx in (8.0, 16.0, 24.0))
    if ring or tail:
        return (255, 255, 255)
    if node:
        return (255, 200, 40)
    if bus:
        return (255, 255, 255)
    return (20, 70, 160)


def icon_file():
    pixels = bytearray()
    for y in reversed(range(SIZE)):
        for x in range(SIZE):
            colour = icon_pixel(x, y)
            if colour is None:
                pixels += bytes((0, 0, 0, 0))
            else:
                red, green, blue = colour
                pixels += bytes((blue, green, red, 255))
    and_mask = mask_rows(lambda x, y: icon_pixel(x, y) is None)
    image = bitmap_header(32, len(pixels) + len(and_mask)) + bytes(pixels) + and_mask
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 22)
    return struct.pack("<HHH", 0, 1, 1) + entry + image


def main():
    assert len(HAND) == SIZE and all(len(row) == SIZE for row in HAND)
    for name, data in (("quenda.ico", icon_file()), ("hand.cur", cursor_file())):
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
