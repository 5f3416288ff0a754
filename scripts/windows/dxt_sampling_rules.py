#!/usr/bin/env python3
"""dxt_sampling_rules.py FRAMES_DIR: which decoding rules Direct3D 8 samples DXT blocks with.

FRAMES_DIR holds the frames the Windows trace player wrote for the `dxt_sampling` scene
(build/compare/dxt_sampling/windows after scripts/windows/compare.sh). The scene's blocks are
made again here from the same generator; at the middle pixel of every texel the sampled colour
and alpha are set against each candidate rule, and the share of channels each rule gives
exactly is printed.
"""
import sys
from collections import Counter

FORMATS = ["DXT1", "DXT3", "DXT5", "DXT4"]  # frame f draws FORMATS[f]
SIDE = 32  # texels; each covers 3x3 pixels, colour quad at (16, 40), alpha quad 112 pixels right


def read_ppm(path):
    data = open(path, "rb").read()
    magic, size, _, pixels = data.split(b"\n", 3)
    assert magic == b"P6"
    width, _ = map(int, size.split())
    return width, pixels


def scene_blocks(frame, block_bytes):
    state = (0x9E3779B9 * (frame + 1)) & 0xFFFFFFFF
    rows = []
    for _ in range(SIDE // 4):
        row = []
        for _ in range(SIDE // 4 * block_bytes):
            state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
            row.append(state >> 24)
        rows.append(row)
    return rows


def widen(color):
    r, g, b = color >> 11, (color >> 5) & 63, color & 31
    return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)]


def main(frames_dir):
    hits, totals = Counter(), Counter()

    def score(kind, rules, got):
        totals[kind] += len(got)
        for name, values in rules.items():
            hits[(kind, name)] += sum(v == g for v, g in zip(values, got))

    for frame, name in enumerate(FORMATS):
        block_bytes = 8 if name == "DXT1" else 16
        blocks = scene_blocks(frame, block_bytes)
        width, pixels = read_ppm(f"{frames_dir}/frame{frame:03d}.ppm")
        for ty in range(SIDE):
            for tx in range(SIDE):
                block = blocks[ty // 4][tx // 4 * block_bytes:(tx // 4 + 1) * block_bytes]
                i = ty % 4 * 4 + tx % 4
                colors = block if block_bytes == 8 else block[8:]
                c0, c1 = colors[0] | colors[1] << 8, colors[2] | colors[3] << 8
                index = (int.from_bytes(bytes(colors[4:8]), "little") >> (2 * i)) & 3
                at = ((40 + 3 * ty + 1) * width + 16 + 3 * tx + 1) * 3
                got = list(pixels[at:at + 3])
                alpha = pixels[at + 112 * 3]
                a, b = widen(c0), widen(c1)
                mid = [x + y for x, y in zip(a, b)]
                if index >= 2 and (c0 > c1 or block_bytes == 8):
                    if c0 > c1:
                        sums = [2 * x + y if index == 2 else x + 2 * y for x, y in zip(a, b)]
                        score("four colours", {"rounded": [(s + 1) // 3 for s in sums],
                                               "rounded down": [s // 3 for s in sums]}, got)
                    elif index == 2:
                        score("three-colour midpoint", {"rounded": [(s + 1) // 2 for s in mid],
                                                        "rounded down": [s // 2 for s in mid]}, got)
                if block_bytes == 16 and c0 <= c1 and index >= 2:
                    sums = [2 * x + y if index == 2 else x + 2 * y for x, y in zip(a, b)]
                    as_dxt1 = [s // 2 for s in mid] if index == 2 else [0, 0, 0]
                    score("DXT2-5, colour0 <= colour1", {"four colours": [(s + 1) // 3 for s in sums],
                                                         "as DXT1": as_dxt1}, got)
                if name in ("DXT5", "DXT4"):
                    a0, a1 = block[0], block[1]
                    code = (int.from_bytes(bytes(block[2:8]), "little") >> (3 * i)) & 7
                    steps = 7 if a0 > a1 else 5
                    if 2 <= code < (8 if a0 > a1 else 6):
                        k = code - 1
                        total = (steps - k) * a0 + k * a1
                        score("interpolated alpha", {"rounded": [(total + steps // 2) // steps],
                                                     "rounded down": [total // steps]}, [alpha])
    for kind in totals:
        rules = ", ".join(f"{name} {100.0 * count / totals[kind]:.0f}%"
                          for (k, name), count in sorted(hits.items()) if k == kind)
        print(f"{kind} ({totals[kind]} channels): {rules}")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
