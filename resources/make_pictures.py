#!/usr/bin/env python3
"""Draws the module's pictures and writes them beside this script.

Run it again after changing the art: python3 resources/make_pictures.py
Only the standard library is used, and every picture is drawn from fixed seeds, so the files
come out byte for byte the same on every run.

  bitmap_1001.bmp  128x128, 8 bits, 256 colours listed      bright particle glow
  bitmap_1002.bmp  128x128, 8 bits, colour count 0 (256)    dim particle glow
  bitmap_1003.bmp  300x300, 8 bits, colour count 0 (256)    nebula backdrop for a curtain
  bitmap_1005.bmp  300x300, 8 bits, RLE8, 256 colours listed aurora backdrop for a curtain
  bitmap_1009.bmp  48x48, 4 bits, colour count 0 (16)       emblem for the afterimage backdrop
  tga_1007.tga     500x500, run-length true colour, 32 bits with 8 alpha bits, origin bottom left
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# ---- colour helpers -----------------------------------------------------------------------

def gradient(stops, count=256):
    """count colours through (position 0..1, (r, g, b)) stops, linearly interpolated."""
    colours = []
    for i in range(count):
        t = i / (count - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                f = 0.0 if p1 == p0 else (t - p0) / (p1 - p0)
                colours.append(tuple(int(round(a + (b - a) * f)) for a, b in zip(c0, c1)))
                break
    return colours


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def smoothstep(e0, e1, x):
    t = clamp01((x - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


# ---- value noise with a fixed hash, for the backdrops ---------------------------------------

def lattice(ix, iy, seed):
    h = (ix * 374761393 + iy * 668265263 + seed * 144269504) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0


def noise(x, y, seed, period):
    """Smooth value noise that tiles every `period` lattice cells, so textures wrap seamlessly."""
    ix, iy = math.floor(x), math.floor(y)
    fx, fy = x - ix, y - iy
    ux, uy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
    x0, x1 = ix % period, (ix + 1) % period
    y0, y1 = iy % period, (iy + 1) % period
    a = lattice(x0, y0, seed)
    b = lattice(x1, y0, seed)
    c = lattice(x0, y1, seed)
    d = lattice(x1, y1, seed)
    return (a + (b - a) * ux) + ((c + (d - c) * ux) - (a + (b - a) * ux)) * uy


def fbm(x, y, seed, period, octaves=5):
    total, amplitude, norm = 0.0, 0.5, 0.0
    for o in range(octaves):
        total += amplitude * noise(x, y, seed + o, period)
        norm += amplitude
        x, y, period = x * 2, y * 2, period * 2
        amplitude *= 0.5
    return total / norm


# ---- file writers -------------------------------------------------------------------------

def bmp_bytes(width, height, bits, palette, rows, listed_colours, rle8=False):
    """A BMP file, rows given top first and stored bottom-up. listed_colours is the header's
    colour count (0 means the full table of 2^bits)."""
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    stored = list(reversed(rows))
    if rle8:
        pixels = rle8_encode(stored)
        compression = 1
    else:
        out = bytearray()
        for row in stored:
            if bits == 8:
                packed = bytes(row)
            elif bits == 4:
                padded = list(row) + [0] * (len(row) % 2)
                packed = bytes((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
            else:
                raise ValueError(bits)
            out += packed + b"\0" * (-len(packed) % 4)
        pixels = bytes(out)
        compression = 0
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       listed_colours, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + table + pixels


def rle8_encode(stored_rows):
    out = bytearray()
    for index, row in enumerate(stored_rows):
        x, n = 0, len(row)
        while x < n:
            run = 1
            while x + run < n and run < 255 and row[x + run] == row[x]:
                run += 1
            if run >= 3 or n - x < 3:
                out += bytes((run, row[x]))
                x += run
                continue
            # An absolute run until the next stretch of three equal pixels.
            end = x
            while end < n and end - x < 255:
                if end + 2 < n and row[end] == row[end + 1] == row[end + 2]:
                    break
                end += 1
            count = end - x
            if count < 3:
                out += bytes((1, row[x]))
                x += 1
                continue
            out += bytes((0, count)) + bytes(row[x:end]) + (b"\0" if count % 2 else b"")
            x = end
        out += b"\0\1" if index == len(stored_rows) - 1 else b"\0\0"
    return bytes(out)


def tga_rle_bytes(width, height, rows):
    """Type 10 (run-length true colour), 32 bits with 8 alpha bits, first stored row at the
    bottom. rows are top first, pixels (r, g, b, a)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, width, height, 32, 8)
    out = bytearray(header)
    for row in reversed(rows):
        pixels = [bytes((b, g, r, a)) for r, g, b, a in row]
        x = 0
        while x < width:
            run = 1
            while x + run < width and run < 128 and pixels[x + run] == pixels[x]:
                run += 1
            if run >= 2:
                out.append(0x80 | (run - 1))
                out += pixels[x]
                x += run
                continue
            end = x + 1
            while end < width and end - x < 128 and not (end + 1 < width and pixels[end] == pixels[end + 1]):
                end += 1
            out.append(end - x - 1)
            for p in pixels[x:end]:
                out += p
            x = end
    out += b"\0" * 8 + b"TRUEVISION-XFILE.\0"  # footer: no extension area, no developer area
    return bytes(out)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# ---- the pictures -------------------------------------------------------------------------

def glow_sprite(size, core, halo, falloff, ring):
    """Indices 0..255 of a round glow: a hot core, a soft halo and a faint ring, black outside."""
    rows = []
    centre = (size - 1) / 2
    for y in range(size):
        row = []
        for x in range(size):
            r = math.hypot(x - centre, y - centre) / (size / 2)
            value = core * math.exp(-(r / 0.12) ** 2) + halo * math.exp(-(r / falloff) ** 2)
            value += ring * math.exp(-((r - 0.62) / 0.05) ** 2)
            value *= 1 - smoothstep(0.82, 1.0, r)  # reach black before the edge
            row.append(int(round(255 * clamp01(value))))
        rows.append(row)
    return rows


def nebula_backdrop(size):
    """Swirling clouds of violet and rose with golden filaments; tiles seamlessly."""
    palette = gradient([(0.0, (6, 4, 28)), (0.25, (40, 18, 92)), (0.45, (118, 36, 140)),
                        (0.62, (214, 72, 128)), (0.78, (250, 150, 96)), (0.9, (255, 214, 140)),
                        (1.0, (255, 250, 230))])
    rows = []
    scale = 6 / size
    for y in range(size):
        row = []
        for x in range(size):
            u, v = x * scale, y * scale
            warp = fbm(u + 3.1, v + 1.7, 11, 6, 4)
            cloud = fbm(u + 2.4 * warp, v + 2.4 * warp, 23, 6, 5)
            filament = 1 - abs(2 * fbm(u * 2 + 5, v * 2 + 9, 37, 12, 4) - 1)
            value = 0.78 * cloud + 0.32 * filament ** 6
            row.append(int(round(255 * clamp01((value - 0.18) / 0.72))))
        rows.append(row)
    return palette, rows


def aurora_backdrop(size):
    """Curtains of green and teal light over a deep night, in bands a run-length code suits."""
    palette = gradient([(0.0, (2, 8, 24)), (0.3, (4, 40, 64)), (0.5, (10, 110, 96)),
                        (0.7, (60, 200, 120)), (0.85, (170, 240, 150)), (1.0, (240, 255, 220))])
    rows = []
    for y in range(size):
        row = []
        t = y / size
        for x in range(size):
            s = x / size
            sway = 0.08 * math.sin(2 * math.pi * (s * 2 + t * 1.5)) + 0.05 * math.sin(2 * math.pi * s * 5)
            band = math.exp(-((t - 0.42 - sway) / 0.16) ** 2)
            streak = 0.5 + 0.5 * math.sin(2 * math.pi * (s * 9 + 1.3 * math.sin(2 * math.pi * s * 2)))
            value = band * (0.55 + 0.45 * streak ** 2) + 0.12 * (1 - t)
            # Posterise to 64 levels: soft on screen, and long runs for the encoder.
            level = int(clamp01(value) * 63.999)
            row.append(level * 4 + 3 if level > 0 else 0)
        rows.append(row)
    return palette, rows


def emblem(size):
    """A sixteen-colour emblem: a gold eight-pointed star inside a blue ring, on black."""
    palette = gradient([(0.0, (0, 0, 0)), (0.2, (10, 20, 70)), (0.45, (40, 90, 200)),
                        (0.6, (120, 180, 255)), (0.7, (120, 70, 10)), (0.85, (230, 170, 40)),
                        (1.0, (255, 250, 200))], 16)
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = x - c, y - c
            r = math.hypot(dx, dy) / (size / 2)
            a = math.atan2(dy, dx)
            star_edge = 0.32 + 0.42 * abs(math.cos(4 * a)) ** 3
            index = 0
            if 0.80 <= r <= 0.94:  # the ring, brightest on its middle line
                index = 4 + int(round(5 * (1 - abs(r - 0.87) / 0.07)))
                index = max(2, min(9, index))
            elif r < star_edge:  # the star, white-hot at the centre
                index = 11 + int(round(4 * (1 - r / star_edge)))
                index = min(15, index)
            elif r < 0.78:
                index = 1  # a faint field inside the ring
            row.append(index)
        rows.append(row)
    return palette, rows


def mandala(size):
    """A glowing flower of light: coloured petals with soft, truly transparent edges."""
    rows = []
    c = (size - 1) / 2
    for y in range(size):
        row = []
        for x in range(size):
            dx, dy = (x - c) / (size / 2), (y - c) / (size / 2)
            r = math.hypot(dx, dy)
            a = math.atan2(dy, dx)
            petals = 0.55 + 0.35 * abs(math.cos(4 * a)) ** 1.5
            inner = 0.3 + 0.12 * math.cos(8 * a + 0.6)
            shape = (1 - smoothstep(petals - 0.06, petals, r)) * 0.85
            shape = max(shape, 1 - smoothstep(inner - 0.04, inner, r))
            halo = 0.5 * math.exp(-(r / 0.75) ** 4)
            alpha = clamp01(max(shape, halo * (1 - smoothstep(0.85, 0.98, r))))
            hue = (a / (2 * math.pi) + r * 0.35) % 1.0
            glow = clamp01(1.15 - r * 0.9)
            red = 0.55 + 0.45 * math.cos(2 * math.pi * (hue + 0.0))
            green = 0.55 + 0.45 * math.cos(2 * math.pi * (hue + 0.33))
            blue = 0.55 + 0.45 * math.cos(2 * math.pi * (hue + 0.67))
            white = clamp01(1 - r / inner)
            colour = [clamp01((ch * glow) * (1 - white) + white) for ch in (red, green, blue)]
            a8 = int(round(255 * alpha))
            if a8 == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(int(round(255 * ch)) for ch in colour) + (a8,))
        rows.append(row)
    return rows


def main():
    hot = gradient([(0.0, (0, 0, 0)), (0.35, (20, 60, 160)), (0.6, (90, 170, 255)),
                    (0.85, (210, 240, 255)), (1.0, (255, 255, 255))])
    write("bitmap_1001.bmp", bmp_bytes(128, 128, 8, hot, glow_sprite(128, 1.0, 0.75, 0.38, 0.12), 256))

    dim = gradient([(0.0, (0, 0, 0)), (0.5, (40, 24, 90)), (0.8, (120, 80, 170)), (1.0, (200, 170, 230))])
    write("bitmap_1002.bmp", bmp_bytes(128, 128, 8, dim, glow_sprite(128, 0.6, 0.5, 0.45, 0.06), 0))

    palette, rows = nebula_backdrop(300)
    write("bitmap_1003.bmp", bmp_bytes(300, 300, 8, palette, rows, 0))

    palette, rows = aurora_backdrop(300)
    write("bitmap_1005.bmp", bmp_bytes(300, 300, 8, palette, rows, 256, rle8=True))

    palette, rows = emblem(48)
    write("bitmap_1009.bmp", bmp_bytes(48, 48, 4, palette, rows, 0))

    write("tga_1007.tga", tga_rle_bytes(500, 500, mandala(500)))


if __name__ == "__main__":
    main()
