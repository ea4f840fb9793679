#!/usr/bin/env python3
"""Writes the Write command's character programs and their template points:
UPPER.KRP/UPPER.PNT (letters and marks) and DIGITS.KRP/DIGITS.PNT (digits).

Each character is drawn with straight strokes on a grid 4 units wide and 6
units tall. A unit is 1.5 mm at the templates' own scale. The points are
written for the MHJF arm (six Cartesian values per point). The text runs
toward decreasing X, so a character's width lies along -X and its height
along -Y (the reader faces the robot's left side). Between strokes the tool
lifts by 8 mm.

Usage: make-character-programs.py <output folder>
"""
import os
import struct
import sys

UNIT_UM = 1500   # one grid unit [um]
LIFT_UM = 8000   # the tool's lift between strokes [um]
SIGNATURE = b"KESTRANE for Windows Dorvi Kantrel"
MAGIC = 0xF1E2
VERSION = 3

# Strokes per character: lists of (u, v) grid points.
FONT = {
    "A": [[(0, 0), (2, 6), (4, 0)], [(1, 3), (3, 3)]],
    "B": [[(0, 0), (0, 6), (3, 6), (4, 5), (3, 3), (0, 3)], [(3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "C": [[(4, 6), (1, 6), (0, 5), (0, 1), (1, 0), (4, 0)]],
    "D": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 1), (3, 0), (0, 0)]],
    "E": [[(4, 6), (0, 6), (0, 0), (4, 0)], [(0, 3), (3, 3)]],
    "F": [[(4, 6), (0, 6), (0, 0)], [(0, 3), (3, 3)]],
    "G": [[(4, 6), (1, 6), (0, 5), (0, 1), (1, 0), (4, 0), (4, 3), (2, 3)]],
    "H": [[(0, 0), (0, 6)], [(4, 0), (4, 6)], [(0, 3), (4, 3)]],
    "I": [[(1, 6), (3, 6)], [(2, 6), (2, 0)], [(1, 0), (3, 0)]],
    "J": [[(4, 6), (4, 1), (3, 0), (1, 0), (0, 1)]],
    "K": [[(0, 0), (0, 6)], [(4, 6), (0, 2)], [(1, 3), (4, 0)]],
    "L": [[(0, 6), (0, 0), (4, 0)]],
    "M": [[(0, 0), (0, 6), (2, 3), (4, 6), (4, 0)]],
    "N": [[(0, 0), (0, 6), (4, 0), (4, 6)]],
    "O": [[(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)]],
    "P": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)]],
    "Q": [[(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)], [(2, 2), (4, 0)]],
    "R": [[(0, 0), (0, 6), (3, 6), (4, 5), (4, 4), (3, 3), (0, 3)], [(2, 3), (4, 0)]],
    "S": [[(4, 6), (1, 6), (0, 5), (0, 4), (1, 3), (3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "T": [[(0, 6), (4, 6)], [(2, 6), (2, 0)]],
    "U": [[(0, 6), (0, 1), (1, 0), (3, 0), (4, 1), (4, 6)]],
    "V": [[(0, 6), (2, 0), (4, 6)]],
    "W": [[(0, 6), (1, 0), (2, 3), (3, 0), (4, 6)]],
    "X": [[(0, 0), (4, 6)], [(0, 6), (4, 0)]],
    "Y": [[(0, 6), (2, 3), (4, 6)], [(2, 3), (2, 0)]],
    "Z": [[(0, 6), (4, 6), (0, 0), (4, 0)]],
    "$": [[(4, 5), (1, 5), (0, 4), (1, 3), (3, 3), (4, 2), (3, 1), (0, 1)], [(2, 6), (2, 0)]],
    "'": [[(2, 6), (2, 4)]],
    ",": [[(2, 1), (1, -1)]],
    "-": [[(1, 3), (3, 3)]],
    ".": [[(2, 0), (2, 1)]],
    "_": [[(0, 0), (4, 0)]],
}
DIGITS = {
    "0": [[(1, 0), (0, 1), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (1, 0)], [(0, 1), (4, 5)]],
    "1": [[(1, 5), (2, 6), (2, 0)], [(1, 0), (3, 0)]],
    "2": [[(0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (0, 0), (4, 0)]],
    "3": [[(0, 6), (4, 6), (2, 3), (3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "4": [[(3, 0), (3, 6), (0, 2), (4, 2)]],
    "5": [[(4, 6), (0, 6), (0, 3), (3, 3), (4, 2), (4, 1), (3, 0), (0, 0)]],
    "6": [[(4, 6), (1, 6), (0, 5), (0, 1), (1, 0), (3, 0), (4, 1), (4, 2), (3, 3), (0, 3)]],
    "7": [[(0, 6), (4, 6), (1, 0)]],
    "8": [[(1, 3), (0, 4), (0, 5), (1, 6), (3, 6), (4, 5), (4, 4), (3, 3), (1, 3), (0, 2), (0, 1),
           (1, 0), (3, 0), (4, 1), (4, 2), (3, 3)]],
    "9": [[(4, 3), (1, 3), (0, 4), (0, 5), (1, 6), (3, 6), (4, 5), (4, 1), (3, 0), (0, 0)]],
}

# Subroutine prefixes of the marks, as the language text file names them.
MARKS = {"$": "DOLLAR", "'": "APOSTR", ",": "COMMA", "-": "DASH", ".": "POINT", "_": "UNDERLINE"}
NUMBER_BEGIN = "NUM"

# Command codes of the lines written.
GO_TO_POSITION_TIME = 6
GO_LINEAR_SPEED_METRIC = 98
# The speed of every stroke [mm/s]. Near the arm's reach a stroke of a
# millimetre or two toward the base turns the elbow by degrees, and a short
# stroke is mostly acceleration: at 20 mm/s the six-axis arm refused the
# strokes of a letter written from its taught points as too fast.
LINEAR_SPEED = "4"  # [mm/s]
SET_VARIABLE_TO_COMPUTATION = 48
SET_SUBROUTINE = 51
RETURN_SUBROUTINE = 52
END_PROGRAM = 95
TURN_ON_OUTPUT = 40
TURN_OFF_OUTPUT = 41
WELDING_VARIABLE = "WELDOUT"


def prefix(c):
    if c.isdigit():
        return NUMBER_BEGIN + c + "_"
    return MARKS.get(c, c) + "_"


def offset(u, v, lift=False):
    # Width along -X, height along -Y; [um] and [1/1000 deg].
    return (-u * UNIT_UM, -v * UNIT_UM, LIFT_UM if lift else 0)


def build(font):
    """The program lines and the template points of one character program."""
    points = []   # offsets, numbered from 2 (point 1 is the origin)
    main = []     # (name, point number)
    subs = []
    for c, strokes in font.items():
        p = prefix(c)
        names = {}

        def name_of(key, pose):
            if key not in names:
                points.append(pose)
                names[key] = p + str(len(names) + 1)
                main.append((names[key], len(points) + 1))
            return names[key]

        body = [(SET_SUBROUTINE, [p + "WRITE"])]
        for s, stroke in enumerate(strokes):
            u0, v0 = stroke[0]
            above = name_of(("up", s, 0), offset(u0, v0, True))
            body.append((GO_TO_POSITION_TIME, [above, "15"]))
            body.append((GO_LINEAR_SPEED_METRIC, [name_of(("at", u0, v0), offset(u0, v0)), LINEAR_SPEED]))
            body.append((TURN_ON_OUTPUT, [WELDING_VARIABLE]))
            for u, v in stroke[1:]:
                body.append((GO_LINEAR_SPEED_METRIC, [name_of(("at", u, v), offset(u, v)), LINEAR_SPEED]))
            body.append((TURN_OFF_OUTPUT, [WELDING_VARIABLE]))
            u1, v1 = stroke[-1]
            body.append((GO_LINEAR_SPEED_METRIC, [name_of(("up", s, 1), offset(u1, v1, True)), LINEAR_SPEED]))
        body.append((RETURN_SUBROUTINE, []))
        subs.extend(body)
    lines = [(SET_VARIABLE_TO_COMPUTATION, [n, str(num)]) for n, num in main]
    lines.append((END_PROGRAM, []))
    lines.extend(subs)
    return lines, points


def program_bytes(lines):
    out = bytearray(101)
    out[0:len(SIGNATURE)] = SIGNATURE
    struct.pack_into("<H", out, 76, MAGIC)
    out[78] = VERSION
    struct.pack_into("<H", out, 83, len(lines))
    struct.pack_into("<H", out, 99, MAGIC)
    for code, params in lines:
        body = bytearray()
        length = 11
        for text in params:
            t = text.encode("cp1252")
            body += bytes([len(t) + 1]) + t + b"\0"
            length += len(t) + 2
        out += struct.pack("<HHHHB", length, 0, code, 1, len(params)) + body
        out += struct.pack("<H", MAGIC)
    out += struct.pack("<H", 0)
    return bytes(out)


def points_text(points):
    # The header gives the vector's dimension plus one; the vector holds the
    # origin (point 1) and every offset after it.
    rows = ["#Peripheral devices:  NOC NOC",
            "# Configured robot, version number and version date",
            "$ver MHJF  0.7  Nov  4 2018",
            "",
            "$p 1 1 $%^&$ {} 0 0 0 0 0  0".format(len(points) + 2),
            "$p 2 1 LDRXA 0 0 0 0 0 0  -32766"]
    for i, (x, y, z) in enumerate(points):
        rows.append("$p {} 1 LDRXA {} {} {} 0 0 0  -2".format(i + 3, x, y, z))
    rows.append("(END)")
    return "".join(r + "\r\n" for r in rows)


def main():
    folder = sys.argv[1]
    for name, font in (("UPPER", FONT), ("DIGITS", DIGITS)):
        lines, points = build(font)
        with open(os.path.join(folder, name + ".KRP"), "wb") as f:
            f.write(program_bytes(lines))
        with open(os.path.join(folder, name + ".PNT"), "wb") as f:
            f.write(points_text(points).encode("cp1252"))


if __name__ == "__main__":
    main()
