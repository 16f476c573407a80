#!/usr/bin/env python3
"""The gallery's picture: a 120 x 72 landscape (sky, sun, hills) with rounded, transparent
corners, written as overlays/gallery/picture.png (8-bit RGBA). Pure Python (zlib only).

  make_gallery_picture.py [OUTPUT]
"""

import math
import pathlib
import struct
import sys
import zlib

WIDTH, HEIGHT, RADIUS = 120, 72, 10


def pixel(x, y):
    # Sky from deep to pale blue, a sun with a soft edge, two hills in front.
    t = y / HEIGHT
    r, g, b = 40 + 120 * t, 90 + 110 * t, 200 + 40 * t
    d = math.hypot(x - 84, y - 24)
    if d < 14:
        k = min(1.0, 14 - d)
        r, g, b = r + (255 - r) * k, g + (210 - g) * k, b + (60 - b) * k
    if y > 50 + 8 * math.sin(x / 14):
        r, g, b = 60, 150 + 30 * math.sin(x / 9), 70
    if y > 58 + 6 * math.cos(x / 11 + 1):
        r, g, b = 30, 110, 50
    # Rounded corners: alpha falls to 0 outside a circle in each corner.
    cx = min(max(x + 0.5, RADIUS), WIDTH - RADIUS)
    cy = min(max(y + 0.5, RADIUS), HEIGHT - RADIUS)
    a = max(0.0, min(1.0, RADIUS + 0.5 - math.hypot(x + 0.5 - cx, y + 0.5 - cy)))
    return bytes(int(round(v)) for v in (r, g, b, 255 * a))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                       pathlib.Path(__file__).resolve().parent.parent / "overlays/gallery/picture.png")
    rows = [b"".join(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT)]
    out.write_bytes(png(WIDTH, HEIGHT, rows))


if __name__ == "__main__":
    main()
