#!/usr/bin/python3
"""Generates data/fonts/vireo-ext.ttf, the extension font with the button pictograms.

Every glyph is described as a signed-distance shape (discs, rounded boxes and triangles, with
letters and symbols made of round-capped strokes knocked out of them). The shape is sampled on a
fine grid, its zero line is traced with marching squares and simplified to straight TrueType
contours. Pure arithmetic and fixed font metadata: the same bytes on every run.

Usage: tools/make_ext_font.py [OUTPUT]   (needs python3-fonttools)
"""

import math
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = -200  # ascent - descent = 1000: at font size s one unit is s / 1000 pixels
GRID = 4  # sampling step in font units
TOLERANCE = 1.0  # largest deviation of the simplified outline, in font units

# ------------------------------------------------------------------ signed-distance shapes
# A shape is a function (x, y) -> distance to its edge, negative inside.


def disc(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rounded_box(cx, cy, half_w, half_h, radius):
    def f(x, y):
        qx = abs(x - cx) - half_w + radius
        qy = abs(y - cy) - half_h + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return f


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def polygon(points, radius=0.0):
    """A convex or concave polygon, its corners rounded by `radius` (the shape grows by it)."""

    def f(x, y):
        d = min(_segment_distance(x, y, *points[i - 1], *points[i]) for i in range(len(points)))
        inside = False
        for i in range(len(points)):
            (ax, ay), (bx, by) = points[i - 1], points[i]
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return (-d if inside else d) - radius

    return f


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def subtract(shape, *holes):
    cut = union(*holes)
    return lambda x, y: max(shape(x, y), -cut(x, y))


# ------------------------------------------------------------------ strokes for letters
# Letters are drawn in a box one unit high; `place` scales and moves them into a glyph.


class Stroke:
    """A polyline, or an arc (centre, radius, start and end angle in degrees, counter-clockwise)."""

    def __init__(self, points=None, arc=None):
        self.points = points
        self.arc = arc


def line(*points):
    return Stroke(points=points)


def arc(cx, cy, r, start, end):
    return Stroke(arc=(cx, cy, r, start, end))


def _arc_distance(x, y, cx, cy, r, start, end):
    angle = math.degrees(math.atan2(y - cy, x - cx))
    while angle < start:
        angle += 360.0
    if angle <= end:
        return abs(math.hypot(x - cx, y - cy) - r)
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (start, end)]
    return min(math.hypot(x - ex, y - ey) for ex, ey in ends)


def strokes_shape(strokes, scale, ox, oy, half_width):
    """The strokes scaled by `scale`, moved by (ox, oy) and given round caps of `half_width`."""
    segments, arcs = [], []
    for s in strokes:
        if s.points is not None:
            pts = [(ox + px * scale, oy + py * scale) for px, py in s.points]
            if len(pts) == 1:
                pts = pts * 2
            segments += [(*pts[i], *pts[i + 1]) for i in range(len(pts) - 1)]
        else:
            cx, cy, r, start, end = s.arc
            arcs.append((ox + cx * scale, oy + cy * scale, r * scale, start, end))

    def f(x, y):
        d = min([_segment_distance(x, y, *seg) for seg in segments] + [_arc_distance(x, y, *a) for a in arcs])
        return d - half_width

    return f


# Letter outlines as (width, strokes) in a box one unit high, baseline at 0.
LETTERS = {
    "A": (0.9, [line((0, 0), (0.45, 1), (0.9, 0)), line((0.17, 0.3), (0.73, 0.3))]),
    "B": (0.74, [line((0.48, 0), (0, 0), (0, 1), (0.45, 1)), arc(0.45, 0.76, 0.24, -90, 90),
                 line((0.45, 0.52), (0, 0.52)), line((0.48, 0.52), (0.45, 0.52)), arc(0.48, 0.26, 0.26, -90, 90)]),
    "X": (0.8, [line((0, 0), (0.8, 1)), line((0, 1), (0.8, 0))]),
    "Y": (0.84, [line((0, 1), (0.42, 0.5), (0.84, 1)), line((0.42, 0.5), (0.42, 0))]),
    "L": (0.58, [line((0, 1), (0, 0), (0.58, 0))]),
    "R": (0.74, [line((0, 0), (0, 1), (0.44, 1)), arc(0.44, 0.75, 0.25, -90, 90), line((0.44, 0.5), (0, 0.5)),
                 line((0.34, 0.5), (0.74, 0))]),
    "Z": (0.7, [line((0, 1), (0.7, 1), (0, 0), (0.7, 0))]),
    "S": (0.62, [arc(0.31, 0.75, 0.25, 20, 270), arc(0.31, 0.25, 0.25, -160, 90)]),
}


def text_holes(text, cx, cy, height, half_width, gap=0.22):
    """Round-capped strokes spelling `text`, centred on (cx, cy), `height` units tall."""
    widths = [LETTERS[c][0] for c in text]
    total = (sum(widths) + gap * (len(text) - 1)) * height
    x = cx - total / 2
    shapes = []
    for c, w in zip(text, widths):
        shapes.append(strokes_shape(LETTERS[c][1], height, x, cy - height / 2, half_width))
        x += (w + gap) * height
    return shapes


# ------------------------------------------------------------------ the pictograms

FACE_R = 400  # round buttons: a disc of this radius, centred on the middle of a capital letter
FACE_CY = 320
SIDE = 45  # side bearing on each side of a button
STROKE = 36  # half the width of the knocked-out strokes


def round_button(symbol_holes):
    cx = SIDE + FACE_R
    return 2 * (SIDE + FACE_R), subtract(disc(cx, FACE_CY, FACE_R), *symbol_holes(cx, FACE_CY))


def letter_button(text):
    return round_button(lambda cx, cy: text_holes(text, cx, cy, 450, STROKE))


def shoulder_button(text, half_w, radius):
    cx = SIDE + half_w
    body = rounded_box(cx, FACE_CY, half_w, 300, radius)
    return 2 * (SIDE + half_w), subtract(body, *text_holes(text, cx, FACE_CY, 380, STROKE))


def dpad_button(direction):
    # An arrow head pointing the way, knocked out of the disc.
    def holes(cx, cy):
        tip, back, half = 230, 150, 210
        pts = [(tip, 0), (-back, half), (-back, -half)]
        cos_a, sin_a = {"up": (0, 1), "down": (0, -1), "left": (-1, 0), "right": (1, 0)}[direction]
        rotated = [(cx + px * cos_a - py * sin_a, cy + px * sin_a + py * cos_a) for px, py in pts]
        return [polygon(rotated, radius=25)]

    return round_button(holes)


def stick_button(letter):
    # A ring for the stick's rim around a cap that carries the letter.
    cx = SIDE + FACE_R
    ring = subtract(disc(cx, FACE_CY, FACE_R), disc(cx, FACE_CY, FACE_R - 75))
    cap = subtract(disc(cx, FACE_CY, FACE_R - 135), *text_holes(letter, cx, FACE_CY, 270, 38))
    return 2 * (SIDE + FACE_R), union(ring, cap)


def sign_button(plus):
    def holes(cx, cy):
        arm = 200
        bars = [line((cx - arm, cy), (cx + arm, cy))]
        if plus:
            bars.append(line((cx, cy - arm), (cx, cy + arm)))
        return [strokes_shape(bars, 1, 0, 0, 55)]

    return round_button(holes)


def warning_sign():
    # A rounded triangle with an exclamation mark: the empty-state icon.
    width, height, r = 1000, 900, 60
    left, right, bottom, top = 50 + r, width - 50 - r, -20 + r, -20 + height - r
    body = polygon([(left, bottom), (right, bottom), (width / 2, top)], radius=r)
    cx = width / 2
    mark = [strokes_shape([line((cx, 300), (cx, 580))], 1, 0, 0, 55), disc(cx, 160, 62)]
    return width, subtract(body, *mark)


def missing_glyph():
    # The box drawn for characters that no font has.
    return 600, subtract(rounded_box(300, 350, 230, 350, 10), rounded_box(300, 350, 170, 290, 5))


GLYPHS = [
    # code point, name, (advance, shape)
    (0xE079, "dpad_up", lambda: dpad_button("up")),
    (0xE07A, "dpad_down", lambda: dpad_button("down")),
    (0xE07B, "dpad_left", lambda: dpad_button("left")),
    (0xE07C, "dpad_right", lambda: dpad_button("right")),
    (0xE08A, "stick_left", lambda: stick_button("L")),
    (0xE08B, "stick_right", lambda: stick_button("R")),
    (0xE0A0, "button_a", lambda: letter_button("A")),
    (0xE0A1, "button_b", lambda: letter_button("B")),
    (0xE0A2, "button_x", lambda: letter_button("X")),
    (0xE0A3, "button_y", lambda: letter_button("Y")),
    (0xE0A4, "button_l", lambda: shoulder_button("L", 420, 160)),
    (0xE0A5, "button_r", lambda: shoulder_button("R", 420, 160)),
    (0xE0A6, "button_zl", lambda: shoulder_button("ZL", 520, 160)),
    (0xE0A7, "button_zr", lambda: shoulder_button("ZR", 520, 160)),
    (0xE0A8, "button_sl", lambda: shoulder_button("SL", 520, 300)),
    (0xE0A9, "button_sr", lambda: shoulder_button("SR", 520, 300)),
    (0xE0B5, "button_plus", lambda: sign_button(True)),
    (0xE0B6, "button_minus", lambda: sign_button(False)),
    (0xE0E0, "footer_a", lambda: letter_button("A")),
    (0xE0E1, "footer_b", lambda: letter_button("B")),
    (0xE150, "empty_state", warning_sign),
]

# ------------------------------------------------------------------ tracing


def trace(shape, x0, y0, x1, y1):
    """Closed contours of the shape's zero line, ink on the left of each (counter-clockwise)."""
    nx = int((x1 - x0) / GRID) + 1
    ny = int((y1 - y0) / GRID) + 1
    values = [[shape(x0 + i * GRID, y0 + j * GRID) for i in range(nx)] for j in range(ny)]

    def inside(i, j):
        return values[j][i] < 0

    def crossing(a, b):
        (ai, aj), (bi, bj) = a, b
        va, vb = values[aj][ai], values[bj][bi]
        t = va / (va - vb)
        return (x0 + (ai + t * (bi - ai)) * GRID, y0 + (aj + t * (bj - aj)) * GRID)

    points = {}
    following = {}
    for j in range(ny - 1):
        for i in range(nx - 1):
            corners = [(i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)]  # counter-clockwise
            found = []
            for k in range(4):
                a, b = corners[k], corners[(k + 1) % 4]
                if inside(*a) != inside(*b):
                    key = (min(a, b), max(a, b))
                    if key not in points:
                        points[key] = crossing(a, b)
                    found.append((key, inside(*a)))  # True: leaving the ink
            for k, (key, leaving) in enumerate(found):
                if leaving:
                    n = len(found)
                    for step in range(1, n):
                        other, other_leaving = found[(k + step) % n]
                        if not other_leaving:
                            following[key] = other
                            break

    contours = []
    while following:
        start = min(following)
        contour = [start]
        key = following.pop(start)
        while key != start:
            contour.append(key)
            key = following.pop(key)
        contours.append([points[k] for k in contour])
    return contours


def simplify(points):
    """Douglas-Peucker on a closed polygon, anchored at its two most distant points."""

    def run(pts):
        if len(pts) < 3:
            return pts
        (ax, ay), (bx, by) = pts[0], pts[-1]
        best, index = -1.0, 0
        for k in range(1, len(pts) - 1):
            d = _segment_distance(pts[k][0], pts[k][1], ax, ay, bx, by)
            if d > best:
                best, index = d, k
        if best <= TOLERANCE:
            return [pts[0], pts[-1]]
        return run(pts[: index + 1])[:-1] + run(pts[index:])

    far = max(range(len(points)), key=lambda k: math.dist(points[0], points[k]))
    first = run(points[: far + 1])
    second = run(points[far:] + [points[0]])
    return first[:-1] + second[:-1]


def outline(shape, advance):
    contours = []
    margin = 3 * GRID
    for contour in trace(shape, -margin, DESCENT - 100, advance + margin, ASCENT + 200):
        pts = []
        for x, y in simplify(contour):
            p = (round(x), round(y))
            if not pts or pts[-1] != p:
                pts.append(p)
        while len(pts) > 1 and pts[0] == pts[-1]:
            pts.pop()
        if len(pts) >= 3:
            contours.append(list(reversed(pts)))  # TrueType: ink on the right (clockwise outside)
    return contours


def glyph_from(contours):
    pen = TTGlyphPen(None)
    for contour in contours:
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()
    return pen.glyph()


def build(path):
    order = [".notdef"] + [name for _, name, _ in GLYPHS]
    glyphs, metrics, cmap = {}, {}, {}
    for code, name, make in [(None, ".notdef", missing_glyph)] + GLYPHS:
        advance, shape = make()
        glyph = glyph_from(outline(shape, advance))
        glyphs[name] = glyph
        metrics[name] = advance
        if code is not None:
            cmap[code] = name

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    glyf = fb.font["glyf"]
    hmtx = {}
    for name in order:
        g = glyf[name]
        g.recalcBounds(glyf)
        hmtx[name] = (metrics[name], getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(hmtx)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT, lineGap=0)
    fb.setupNameTable({
        "familyName": "Vireo Extension",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Vireo Extension Regular 1.000",
        "fullName": "Vireo Extension Regular",
        "version": "Version 1.000",
        "psName": "VireoExtension-Regular",
    })
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0, usWinAscent=ASCENT + 200,
                usWinDescent=-DESCENT + 100, achVendID="VIRE", fsType=0)
    fb.setupPost()
    fb.setupHead(unitsPerEm=UNITS_PER_EM, fontRevision=1.0)
    fb.font["head"].created = fb.font["head"].modified = 0  # no build time in the file
    fb.font.recalcTimestamp = False
    fb.save(path)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "fonts", "vireo-ext.ttf")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    build(out)
