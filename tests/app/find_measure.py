#!/usr/bin/python3
"""Prints the client point "x y" in the middle of measure N of the first staff of a screenshot
(a binary PGM on standard input): the staff is the first five evenly spaced horizontal lines
met walking down column X, its bar lines the thin columns dark over the staff's whole height."""
import sys


def main():
    n, column = int(sys.argv[1]), int(sys.argv[2])
    data = sys.stdin.buffer.read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b"P5", "not a binary PGM"
    w, h = int(parts[1]), int(parts[2])
    pixels = parts[4]
    dark = lambda x, y: pixels[y * w + x] < 96
    # Rows where a horizontal line crosses the column (dark a few pixels either side too).
    rows = [y for y in range(h) if all(dark(x, y) for x in (column - 4, column, column + 4))]
    lines = []
    for y in rows:
        if not lines or y > lines[-1][-1] + 1:
            lines.append([y])
        else:
            lines[-1].append(y)
    centres = [sum(l) // len(l) for l in lines]
    for i in range(len(centres) - 4):
        five = centres[i:i + 5]
        gaps = [b - a for a, b in zip(five, five[1:])]
        if min(gaps) >= 4 and max(gaps) - min(gaps) <= 1:
            top, bottom = five[0], five[4]
            break
    else:
        print("no staff found")
        return 1
    # A bar line stands alone: beside it only the staff lines are dark (a clef's stroke or a
    # stem has its curves, heads or flags there).
    line_rows = {y for l in lines for y in l}
    spaces = [y for y in range(top, bottom + 1) if y not in line_rows]
    alone = lambda x: all(not dark(x + d, y) for d in (-3, 3) for y in spaces if 0 <= x + d < w)
    bars = []
    for x in range(w):
        if all(dark(x, y) for y in range(top, bottom + 1)) and alone(x):
            if not bars or x > bars[-1][-1] + 1:
                bars.append([x])
            else:
                bars[-1].append(x)
    xs = [b[0] for b in bars]
    # The opening bar line of the system, then one after each measure.
    if len(xs) < n + 1:
        print("only %d bar lines" % len(xs))
        return 1
    print((xs[n - 1] + xs[n]) // 2, (top + bottom) // 2)
    return 0


sys.exit(main())
