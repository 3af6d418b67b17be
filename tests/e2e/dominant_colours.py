"""Compares two pictures of a text screen cell by cell: for each of the
80 x 25 cells of 8 x 16 pixels, the commonest colour of its pixels (as the
nearest of the VGA's 16), and prints the share of cells where the two
agree, in percent. Pictures are binary PPM (pngtopnm); rows a picture does
not reach count as black, as a screen cleared to black shows them.

    python3 dominant_colours.py FIRST.ppm SECOND.ppm
"""
import sys
from collections import Counter

VGA = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
       (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
       (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]


def nearest(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(rgb, VGA[i])))


def read_ppm(path):
    data = open(path, "rb").read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:]


def cell_colours(path):
    width, height, pixels = read_ppm(path)
    assert width == 640, "%s is %d pixels wide, not 640" % (path, width)
    colours = []
    for row in range(25):
        for column in range(80):
            counts = Counter()
            for y in range(row * 16, row * 16 + 16):
                for x in range(column * 8, column * 8 + 8):
                    if y >= height:
                        counts[(0, 0, 0)] += 1
                        continue
                    at = (y * width + x) * 3
                    counts[tuple(pixels[at:at + 3])] += 1
            # The commonest colour; a tie goes to the darker colour index.
            best = max(counts.values())
            colours.append(min(nearest(c) for c, n in counts.items() if n == best))
    return colours


first, second = cell_colours(sys.argv[1]), cell_colours(sys.argv[2])
same = sum(1 for a, b in zip(first, second) if a == b)
print("%.1f" % (100.0 * same / len(first)))
