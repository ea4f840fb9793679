#!/usr/bin/env python3
"""Writes the texture pictures that the cell-setup program offers for the
surfaces around a cell: Textures/Backdrop, Textures/Land, Textures/Wall and
Textures/Floor, each with its default picture (BackDefault.bmp,
LandDefault.bmp, WallDefault.bmp, FloorDefault.bmp, the names a cell file
falls back to) and two more to choose from.

The pictures are drawn here from simple patterns: 64 x 64 pixels, 24-bit
uncompressed BMP, each one tiling seamlessly. The speckle comes from a small
integer hash, so every run writes the same bytes.

Usage: make-textures.py <program folder>   (the repository's data/program)
"""
import os
import struct
import sys

SIZE = 64  # [px] width and height of every picture


def noise(x, y, seed):
    """A repeatable value in [0, 1) for one pixel."""
    h = (x * 374761393 + y * 668265263 + seed * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65536.0


def clamp(v):
    return max(0, min(255, int(round(v))))


def shade(colour, factor):
    return tuple(clamp(c * factor) for c in colour)


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def speckle(base, spread, seed):
    def pixel(x, y):
        return shade(base, 1.0 + spread * (noise(x, y, seed) - 0.5))
    return pixel


# --- backdrops: a sky over the horizon -----------------------------------------
def sky(top, bottom, seed, haze=0.0):
    def pixel(x, y):
        t = y / (SIZE - 1)
        c = mix(top, bottom, t)
        return shade(c, 1.0 + haze * (noise(x, y, seed) - 0.5))
    return pixel


# --- walls ---------------------------------------------------------------------
def bricks(x, y):
    row = y // 8
    offset = 8 if row % 2 else 0
    mortar = y % 8 == 7 or (x + offset) % 16 == 15
    if mortar:
        return shade((200, 196, 188), 1.0 + 0.1 * (noise(x, y, 3) - 0.5))
    brick = (row * 7 + (x + offset) // 16 * 3) % 5
    base = shade((158, 72, 52), 0.9 + 0.05 * brick)
    return shade(base, 1.0 + 0.2 * (noise(x, y, 4) - 0.5))


def concrete(x, y):
    if x % 32 == 0 or y % 32 == 0:
        return (120, 120, 118)
    return shade((170, 168, 162), 1.0 + 0.18 * (noise(x, y, 5) - 0.5))


def sheet(x, y):
    rib = x % 8
    level = (0.82, 0.92, 1.04, 1.1, 1.04, 0.92, 0.82, 0.76)[rib]
    return shade((150, 160, 168), level + 0.04 * (noise(x, y, 6) - 0.5))


# --- floors --------------------------------------------------------------------
def tiles(x, y):
    if x % 16 == 0 or y % 16 == 0:
        return (96, 96, 96)
    tone = 0.95 + 0.1 * noise(x // 16, y // 16, 7)
    return shade((182, 182, 178), tone + 0.06 * (noise(x, y, 8) - 0.5))


def checker(x, y):
    dark = (x // 16 + y // 16) % 2
    return shade((60, 60, 64) if dark else (210, 210, 204), 1.0 + 0.04 * (noise(x, y, 9) - 0.5))


def planks(x, y):
    plank = y // 16
    offset = (plank * 23) % SIZE
    if y % 16 == 15 or (x + offset) % SIZE == 0:
        return (92, 60, 34)
    grain = 0.9 + 0.12 * noise(x // 6, y, 10 + plank)
    return shade((176, 124, 74), grain)


PICTURES = {
    "Backdrop": {
        "BackDefault.bmp": sky((96, 150, 214), (218, 232, 246), 1, 0.03),
        "Overcast.bmp": sky((150, 158, 170), (214, 216, 220), 2, 0.08),
        "Dusk.bmp": sky((40, 50, 110), (236, 150, 90), 3, 0.02),
    },
    "Land": {
        "LandDefault.bmp": speckle((86, 132, 62), 0.35, 11),
        "Gravel.bmp": speckle((142, 138, 130), 0.5, 12),
        "Sand.bmp": speckle((212, 190, 140), 0.2, 13),
    },
    "Wall": {
        "WallDefault.bmp": bricks,
        "Concrete.bmp": concrete,
        "Sheet.bmp": sheet,
    },
    "Floor": {
        "FloorDefault.bmp": tiles,
        "Checker.bmp": checker,
        "Planks.bmp": planks,
    },
}


def bmp(pixel):
    """A 24-bit BMP, rows bottom-up, each padded to four bytes."""
    row_size = (SIZE * 3 + 3) & ~3
    image = bytearray()
    for y in range(SIZE - 1, -1, -1):
        row = bytearray()
        for x in range(SIZE):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        image += row
    header_size = 14 + 40
    file_header = struct.pack("<2sIHHI", b"BM", header_size + len(image), 0, 0, header_size)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    return file_header + info + bytes(image)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.join(sys.argv[1], "Textures")
    for folder, pictures in PICTURES.items():
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for name, pixel in pictures.items():
            with open(os.path.join(root, folder, name), "wb") as f:
                f.write(bmp(pixel))


if __name__ == "__main__":
    main()
