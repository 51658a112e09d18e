#!/usr/bin/env python3
"""Draws the Tessellane mark (three tiles of a tumbling-blocks tessellation on a blue rounded
square) and writes the packaging icons into config/icons/. Run once; the files are committed."""
import math
import os
import struct
import sys
import zlib

BLUE_TOP = (37, 99, 235)
BLUE_BOTTOM = (29, 78, 216)


def rhombi(size):
    # A hexagon split into three rhombi around its centre: top, lower left, lower right.
    cx, cy, r = size / 2, size / 2 + size * 0.01, size * 0.30
    corner = [(cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a)))
              for a in (90, 150, 210, 270, 330, 30)]
    c = (cx, cy)
    return [
        ([corner[0], corner[1], c, corner[5]], 1.0),
        ([corner[1], corner[2], corner[3], c], 0.78),
        ([c, corner[3], corner[4], corner[5]], 0.56),
    ]


def inside(poly, x, y):
    hit = False
    for i in range(len(poly)):
        (x1, y1), (x2, y2) = poly[i], poly[(i + 1) % len(poly)]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            hit = not hit
    return hit


def in_rounded_square(size, x, y):
    radius = size * 0.22
    nx, ny = min(max(x, radius), size - radius), min(max(y, radius), size - radius)
    return (x - nx) ** 2 + (y - ny) ** 2 <= radius ** 2


def draw(size):
    samples = 4
    shapes = rhombi(size)
    gap = size * 0.018
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    x, y = px + (sx + 0.5) / samples, py + (sy + 0.5) / samples
                    if not in_rounded_square(size, x, y):
                        continue
                    t = y / size
                    col = [BLUE_TOP[i] * (1 - t) + BLUE_BOTTOM[i] * t for i in range(3)]
                    for poly, light in shapes:
                        # shrink each tile towards its centre so the tiles show their seams
                        mx = sum(p[0] for p in poly) / 4
                        my = sum(p[1] for p in poly) / 4
                        d = math.hypot(x - mx, y - my) or 1
                        if inside(poly, x + (x - mx) / d * gap, y + (y - my) / d * gap):
                            col = [c * (1 - light) + 255 * light for c in col]
                            break
                    r, g, b, a = r + col[0], g + col[1], b + col[2], a + 255
            n = samples * samples
            cover = a / 255
            if cover:
                row += bytes((round(r / cover), round(g / cover), round(b / cover), round(a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icns(images):
    # PNG-carrying element types by pixel size.
    types = {32: b"ic11", 64: b"ic12", 128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(types[s] + struct.pack(">I", len(p) + 8) + p for s, p in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def ico(images):
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for s, p in images:
        entries += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(p), offset + len(data))
        data += p
    return head + entries + data


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "config", "icons")
    os.makedirs(out, exist_ok=True)
    pngs = {s: png(s, draw(s)) for s in (32, 64, 128, 256, 512)}
    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.png": pngs[512],
        "icon.icns": icns([(s, pngs[s]) for s in (32, 64, 128, 256, 512)]),
        "icon.ico": ico([(s, pngs[s]) for s in (32, 64, 128, 256)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
