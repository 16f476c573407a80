#!/usr/bin/env python3
"""The menu's logo: an 84 x 31 bird mark with the "vireo" wordmark.

  make_logo.py --draw   draws data/logo.png (8-bit RGBA) from the shapes below
  make_logo.py          converts data/logo.png into data/logo.bin, the raw block the menu
                        links in: rows top to bottom, 4 bytes a pixel in the order
                        alpha, blue, green, red

Pure Python (zlib only), so that nothing beyond the interpreter is needed.
"""

import argparse
import math
import pathlib
import struct
import sys
import zlib

WIDTH, HEIGHT = 84, 31
SUPERSAMPLE = 6

ROOT = pathlib.Path(__file__).resolve().parent.parent
PNG_PATH = ROOT / "data" / "logo.png"
BIN_PATH = ROOT / "data" / "logo.bin"

BIRD = (150, 200, 70)      # olive green, as the bird the project is named after
BIRD_DARK = (92, 140, 40)
BEAK = (240, 190, 60)
TEXT = (240, 244, 236)


# ---------------------------------------------------------------- geometry

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def in_ellipse(px, py, cx, cy, rx, ry, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)
    x, y = px - cx, py - cy
    u, v = x * c + y * s, -x * s + y * c
    return (u / rx) ** 2 + (v / ry) ** 2 <= 1.0


def in_polygon(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def in_arc(px, py, cx, cy, r, half_width, start_deg, end_deg):
    """A stroked circular arc; angles in degrees, counter-clockwise on screen (y up)."""
    d = math.hypot(px - cx, py - cy)
    if abs(d - r) > half_width:
        return False
    ang = math.degrees(math.atan2(-(py - cy), px - cx)) % 360
    lo, hi = start_deg % 360, end_deg % 360
    return lo <= ang <= hi if lo <= hi else ang >= lo or ang <= hi


# ---------------------------------------------------------------- the picture

STROKE = 1.35  # half width of the letter strokes, in pixels
BASE, XTOP = 25.0, 12.5  # baseline and x-height top of the wordmark


def wordmark(px, py):
    x0 = 32.0
    # v
    if seg_dist(px, py, x0, XTOP, x0 + 4.2, BASE) <= STROKE or seg_dist(px, py, x0 + 8.4, XTOP, x0 + 4.2, BASE) <= STROKE:
        return True
    # i
    xi = x0 + 12.2
    if seg_dist(px, py, xi, XTOP, xi, BASE) <= STROKE or math.hypot(px - xi, py - 8.0) <= 1.7:
        return True
    # r
    xr = x0 + 16.4
    if seg_dist(px, py, xr, XTOP, xr, BASE) <= STROKE:
        return True
    if in_arc(px, py, xr + 4.6, XTOP + 4.6, 4.6, STROKE, 60, 175):
        return True
    # e
    xe = x0 + 28.8
    cy = (XTOP + BASE) / 2
    r = (BASE - XTOP) / 2
    if in_arc(px, py, xe, cy, r, STROKE, 0, 320):
        return True
    if abs(py - cy) <= STROKE * 0.9 and xe - r <= px <= xe + r + STROKE * 0.5:
        return True
    # o
    xo = x0 + 43.0
    if abs(math.hypot(px - xo, py - cy) - r) <= STROKE:
        return True
    return False


def bird(px, py):
    """Returns the colour of the bird mark at (px, py), or None."""
    # eye, cut out of the head
    if math.hypot(px - 20.3, py - 8.6) <= 1.1:
        return None
    # beak
    if in_polygon(px, py, [(23.8, 7.4), (29.0, 9.6), (23.6, 11.2)]):
        return BEAK
    # wing, darker, over the body
    if in_polygon(px, py, [(9.0, 13.0), (18.5, 12.5), (14.5, 20.5), (3.5, 22.5)]):
        return BIRD_DARK
    # head, body and tail
    if math.hypot(px - 19.0, py - 9.6) <= 5.0:
        return BIRD
    if in_ellipse(px, py, 13.0, 16.5, 9.0, 5.6, math.radians(-28)):
        return BIRD
    if in_polygon(px, py, [(6.0, 19.0), (1.0, 27.5), (4.5, 28.0), (10.5, 21.5)]):
        return BIRD_DARK
    # legs on the perch
    if seg_dist(px, py, 14.0, 21.0, 13.0, 25.5) <= 0.55 or seg_dist(px, py, 17.0, 20.0, 16.5, 25.5) <= 0.55:
        return BEAK
    # the perch
    if seg_dist(px, py, 6.5, 26.2, 24.5, 25.6) <= 0.9:
        return (150, 110, 70)
    return None


def draw():
    pixels = []
    n = SUPERSAMPLE
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            acc = [0.0, 0.0, 0.0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    px, py = x + (sx + 0.5) / n, y + (sy + 0.5) / n
                    colour = bird(px, py)
                    if colour is None and wordmark(px, py):
                        colour = TEXT
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += colour[i]
            if covered:
                r, g, b = (round(c / covered) for c in acc)
                a = round(255 * covered / (n * n))
            else:
                r = g = b = a = 0
            row.append((r, g, b, a))
        pixels.append(row)
    return pixels


# ---------------------------------------------------------------- PNG in and out

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in pixels)
    ihdr = struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 6, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", ihdr) + png_chunk(b"IDAT", zlib.compress(raw, 9))
                     + png_chunk(b"IEND", b""))


def read_png(path):
    data = path.read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        sys.exit(f"{path}: no IHDR chunk")
    w, h, depth, colour_type, _, _, interlace = header
    if (w, h) != (WIDTH, HEIGHT) or depth != 8 or colour_type != 6 or interlace != 0:
        sys.exit(f"{path}: expected a {WIDTH}x{HEIGHT} 8-bit RGBA PNG without interlacing")

    raw = zlib.decompress(idat)
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        ftype, cur = line[0], bytearray(line[1:])
        for i in range(stride):
            left = cur[i - 4] if i >= 4 else 0
            up = prev[i]
            ul = prev[i - 4] if i >= 4 else 0
            if ftype == 1:
                cur[i] = (cur[i] + left) & 0xFF
            elif ftype == 2:
                cur[i] = (cur[i] + up) & 0xFF
            elif ftype == 3:
                cur[i] = (cur[i] + (left + up) // 2) & 0xFF
            elif ftype == 4:
                p = left + up - ul
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - ul)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else ul
                cur[i] = (cur[i] + pred) & 0xFF
            elif ftype != 0:
                sys.exit(f"{path}: bad filter type {ftype}")
        rows.append([tuple(cur[x * 4:x * 4 + 4]) for x in range(w)])
        prev = cur
    return rows


def to_bin(pixels):
    return bytes(v for row in pixels for (r, g, b, a) in row for v in (a, b, g, r))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--draw", action="store_true", help="draw data/logo.png from the shapes")
    args = parser.parse_args()
    if args.draw:
        write_png(PNG_PATH, draw())
        print(f"wrote {PNG_PATH}")
    blob = to_bin(read_png(PNG_PATH))
    assert len(blob) == WIDTH * HEIGHT * 4
    BIN_PATH.write_bytes(blob)
    print(f"wrote {BIN_PATH} ({len(blob)} bytes)")


if __name__ == "__main__":
    main()
