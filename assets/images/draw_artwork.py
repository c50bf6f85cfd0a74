#!/usr/bin/env python3
"""Draws the window's two pictures: the background illustration (1122 x 1402)
and the emblem (1254 x 1254, with transparency).

Standard library only; the PNGs are committed, so this runs only when the
artwork changes:  python3 assets/images/draw_artwork.py assets/images
"""
import math
import random
import struct
import sys
import zlib
from pathlib import Path


def write_png(path, width, height, rows, alpha):
    """rows: list of bytearrays, RGB or RGBA per pixel."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw += row
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    colour_type = 6 if alpha else 2
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    Path(path).write_bytes(png)


def hexrgb(text):
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smoothstep(e0, e1, x):
    t = min(1.0, max(0.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def gradient(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


def background(width, height):
    sky = [(0.00, hexrgb("#0b0a1c")), (0.30, hexrgb("#1c1238")), (0.48, hexrgb("#3b1a4d")),
           (0.58, hexrgb("#7a2d62")), (0.63, hexrgb("#b0507a")), (0.70, hexrgb("#3a1a40")),
           (1.00, hexrgb("#120b18"))]
    moon_c = (0.68 * width, 0.43 * height)
    moon_r = 0.115 * width
    moon_col = hexrgb("#ffe3ef")
    glow_col = hexrgb("#ff91c3")
    rng = random.Random(1122)
    stars = [(rng.random() * width, rng.random() * height * 0.55, 0.6 + rng.random() * 1.4,
              0.25 + rng.random() * 0.5) for _ in range(300)]
    star_rows = {}
    for sx, sy, sr, sb in stars:
        for yy in range(int(sy - sr - 2), int(sy + sr + 3)):
            star_rows.setdefault(yy, []).append((sx, sy, sr, sb))

    def ridge(u, base, amp, seed):
        return base + amp * (0.55 * math.sin(u * 5.1 + seed) + 0.3 * math.sin(u * 11.7 + seed * 2.3)
                             + 0.15 * math.sin(u * 27.3 + seed * 0.7))

    far_col, near_col, front_col = hexrgb("#311a40"), hexrgb("#1b0f26"), hexrgb("#0b0710")
    mist_col = hexrgb("#d46a9c")
    rows = []
    for y in range(height):
        v = y / height
        base_sky = gradient(sky, v)
        row = bytearray(width * 3)
        row_stars = star_rows.get(y, ())
        for x in range(width):
            u = x / width
            col = base_sky
            dx, dy = x - moon_c[0], y - moon_c[1]
            d = math.sqrt(dx * dx + dy * dy)
            glow = math.exp(-max(0.0, d - moon_r) / (0.16 * width)) * 0.55
            col = mix(col, glow_col, glow * 0.6)
            for sx, sy, sr, sb in row_stars:
                sd = math.hypot(x - sx, y - sy)
                if sd < sr + 1.5:
                    col = mix(col, (1, 0.95, 1), sb * (1 - smoothstep(sr - 0.5, sr + 1.0, sd)))
            if d < moon_r + 1.5:
                cover = 1 - smoothstep(moon_r - 1.0, moon_r + 1.0, d)
                # A soft crater shading keeps the disc from looking flat.
                shade = 0.88 + 0.12 * (dy / moon_r)
                col = mix(col, mix(moon_col, hexrgb("#f2b6d2"), max(0.0, 1 - shade) * 2.2), cover)
            far = ridge(u, 0.595 * height, 0.035 * height, 1.3)
            col = mix(col, far_col, smoothstep(far - 1.0, far + 1.0, y))
            mist = math.exp(-((y - 0.615 * height) / (0.03 * height)) ** 2) * 0.1
            col = mix(col, mist_col, mist)
            near = ridge(u, 0.655 * height, 0.05 * height, 4.1)
            # A slender spire on the near ridge, right of the moon.
            spire_x, spire_w = 0.83 * width, 0.018 * width
            top = 0.50 * height
            if abs(x - spire_x) < spire_w * 3:
                taper = abs(x - spire_x) / spire_w
                spire_top = top + taper * taper * 0.05 * height if taper < 1 else near
                near = min(near, spire_top)
            col = mix(col, near_col, smoothstep(near - 1.0, near + 1.0, y))
            front = ridge(u, 0.77 * height, 0.03 * height, 7.7)
            col = mix(col, front_col, smoothstep(front - 1.0, front + 1.0, y))
            i = x * 3
            row[i] = min(255, int(col[0] * 255 + 0.5))
            row[i + 1] = min(255, int(col[1] * 255 + 0.5))
            row[i + 2] = min(255, int(col[2] * 255 + 0.5))
        rows.append(row)
    return rows


def segment_distance(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - ax - t * vx, py - ay - t * vy)


def emblem(size):
    c = size / 2
    r_outer = size * 0.47
    r_inner = size * 0.405
    ring_a, ring_b = hexrgb("#ff91c3"), hexrgb("#9c6bff")
    disc_a, disc_b = hexrgb("#2a1934"), hexrgb("#0f0b16")
    peak_col = hexrgb("#ff91c3")
    moon_col = hexrgb("#ffe3ef")
    # Two peaks drawn as one thick round-capped polyline (an "M" of mountains).
    s = size / 1254.0
    line = [(357 * s, 790 * s), (520 * s, 470 * s), (627 * s, 650 * s), (734 * s, 470 * s), (897 * s, 790 * s)]
    stroke = 58 * s
    base_y, base_half = 848 * s, 310 * s
    moon_c, moon_r = (627 * s, 372 * s), 62 * s
    bite_c = (660 * s, 350 * s)
    rows = []
    for y in range(size):
        row = bytearray(size * 4)
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            d = math.hypot(px - c, py - c)
            alpha = 1 - smoothstep(r_outer - 1.0, r_outer + 1.0, d)
            if alpha <= 0:
                continue
            t = (px + py) / (2 * size)
            col = mix(ring_a, ring_b, t)
            inner = 1 - smoothstep(r_inner - 1.0, r_inner + 1.0, d)
            col = mix(col, mix(disc_a, disc_b, min(1.0, d / r_inner)), inner)
            if inner > 0:
                dl = min(segment_distance(px, py, *line[i], *line[i + 1]) for i in range(len(line) - 1))
                cover = 1 - smoothstep(stroke / 2 - 1.0, stroke / 2 + 1.0, dl)
                db = segment_distance(px, py, c - base_half, base_y, c + base_half, base_y)
                cover = max(cover, 1 - smoothstep(stroke / 3 - 1.0, stroke / 3 + 1.0, db))
                col = mix(col, peak_col, cover * inner)
                dm = math.hypot(px - moon_c[0], py - moon_c[1])
                dbite = math.hypot(px - bite_c[0], py - bite_c[1])
                crescent = (1 - smoothstep(moon_r - 1.0, moon_r + 1.0, dm)) * smoothstep(moon_r * 0.78 - 1.0, moon_r * 0.78 + 1.0, dbite)
                col = mix(col, moon_col, crescent * inner)
            i = x * 4
            row[i] = min(255, int(col[0] * 255 + 0.5))
            row[i + 1] = min(255, int(col[1] * 255 + 0.5))
            row[i + 2] = min(255, int(col[2] * 255 + 0.5))
            row[i + 3] = min(255, int(alpha * 255 + 0.5))
        rows.append(row)
    return rows


def main():
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent)
    out.mkdir(parents=True, exist_ok=True)
    write_png(out / "background.png", 1122, 1402, background(1122, 1402), alpha=False)
    write_png(out / "emblem.png", 1254, 1254, emblem(1254), alpha=True)


if __name__ == "__main__":
    main()
