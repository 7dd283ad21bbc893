#!/usr/bin/env python3
"""Draw the desktop program's pictures and write them into shell/art/.

Everything is drawn here from plain shapes (polygons, ellipses, strokes) and written with the
standard library only: PNG through zlib, the 16-colour BMPs byte by byte. The output is the same
on every run, so the generated files can be kept in the tree next to this script.

    scripts/make-art.py                 write shell/art/*
    scripts/make-art.py --preview DIR   also write 8x enlarged copies on a checkerboard to DIR
"""

import math
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ART_DIR = os.path.join(ROOT, "shell", "art")

# Sub-rows per pixel row. Horizontal coverage is computed exactly from each span's ends, so
# only the vertical direction needs sampling.
SUBROWS = 8


# --------------------------------------------------------------------------------------------
# Colours

def rgb(hexstr):
    """'#rrggbb' -> (r, g, b) floats in 0..1."""
    h = hexstr.lstrip("#")
    return tuple(int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


def linear_gradient(c0, c1, p0, p1):
    """A colour function running from c0 at point p0 to c1 at point p1."""
    c0, c1 = rgb(c0), rgb(c1)
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    length2 = dx * dx + dy * dy

    def colour(x, y):
        return mix(c0, c1, ((x - p0[0]) * dx + (y - p0[1]) * dy) / length2)
    return colour


# --------------------------------------------------------------------------------------------
# Shapes. A shape answers, for a horizontal line at height y, the sorted, disjoint x intervals
# it covers there. Filling then only has to add up interval lengths per pixel.

def merge_intervals(intervals):
    out = []
    for a, b in sorted(intervals):
        if b <= a:
            continue
        if out and a <= out[-1][1]:
            if b > out[-1][1]:
                out[-1] = (out[-1][0], b)
        else:
            out.append((a, b))
    return out


def subtract_intervals(keep, remove):
    out = []
    for a, b in keep:
        pieces = [(a, b)]
        for c, d in remove:
            next_pieces = []
            for p, q in pieces:
                if d <= p or c >= q:
                    next_pieces.append((p, q))
                else:
                    if c > p:
                        next_pieces.append((p, c))
                    if d < q:
                        next_pieces.append((d, q))
            pieces = next_pieces
        out.extend(pieces)
    return out


def intersect_intervals(xs, ys):
    out = []
    for a, b in xs:
        for c, d in ys:
            lo, hi = max(a, c), min(b, d)
            if hi > lo:
                out.append((lo, hi))
    return merge_intervals(out)


class Polygon:
    """One or more closed contours, filled by the non-zero winding rule."""

    def __init__(self, *contours):
        self.edges = []
        for pts in contours:
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if ya != yb:
                    self.edges.append((xa, ya, xb, yb))
        ys = [y for pts in contours for _, y in pts]
        self.top, self.bottom = min(ys), max(ys)

    def spans(self, y):
        if y < self.top or y >= self.bottom:
            return []
        crossings = []
        for xa, ya, xb, yb in self.edges:
            if (ya <= y < yb) or (yb <= y < ya):
                x = xa + (y - ya) * (xb - xa) / (yb - ya)
                crossings.append((x, 1 if yb > ya else -1))
        crossings.sort()
        out, winding, start = [], 0, 0.0
        for x, d in crossings:
            before = winding
            winding += d
            if before == 0 and winding != 0:
                start = x
            elif before != 0 and winding == 0:
                out.append((start, x))
        return out


class Union:
    def __init__(self, *shapes):
        self.shapes = shapes
        self.top = min(s.top for s in shapes)
        self.bottom = max(s.bottom for s in shapes)

    def spans(self, y):
        got = []
        for s in self.shapes:
            if s.top <= y < s.bottom:
                got.extend(s.spans(y))
        return merge_intervals(got)


class Difference:
    def __init__(self, shape, cut):
        self.shape, self.cut = shape, cut
        self.top, self.bottom = shape.top, shape.bottom

    def spans(self, y):
        keep = self.shape.spans(y)
        if not keep or not (self.cut.top <= y < self.cut.bottom):
            return keep
        return subtract_intervals(keep, self.cut.spans(y))


class Intersection:
    def __init__(self, a, b):
        self.a, self.b = a, b
        self.top, self.bottom = max(a.top, b.top), min(a.bottom, b.bottom)

    def spans(self, y):
        if not (self.top <= y < self.bottom):
            return []
        return intersect_intervals(self.a.spans(y), self.b.spans(y))


def ellipse_points(cx, cy, rx, ry, rotation=0.0, steps=None):
    if steps is None:
        steps = max(24, int(2.5 * (rx + ry)))
    cr, sr = math.cos(rotation), math.sin(rotation)
    pts = []
    for i in range(steps):
        a = 2 * math.pi * i / steps
        x, y = rx * math.cos(a), ry * math.sin(a)
        pts.append((cx + x * cr - y * sr, cy + x * sr + y * cr))
    return pts


def ellipse(cx, cy, rx, ry, rotation=0.0):
    return Polygon(ellipse_points(cx, cy, rx, ry, rotation))


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def rect(x0, y0, x1, y1):
    return Polygon([(x0, y0), (x1, y0), (x1, y1), (x0, y1)])


def rounded_rect_points(x0, y0, x1, y1, r, steps=6):
    pts = []
    corners = [(x1 - r, y0 + r, -90), (x1 - r, y1 - r, 0), (x0 + r, y1 - r, 90),
               (x0 + r, y0 + r, 180)]
    for cx, cy, start in corners:
        for i in range(steps + 1):
            a = math.radians(start + 90 * i / steps)
            pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rounded_rect(x0, y0, x1, y1, r):
    return Polygon(rounded_rect_points(x0, y0, x1, y1, r))


def segment(x0, y0, x1, y1, width):
    """The rectangle of a straight line of the given width (flat ends)."""
    dx, dy = x1 - x0, y1 - y0
    length = math.hypot(dx, dy) or 1.0
    nx, ny = -dy / length * width / 2, dx / length * width / 2
    return Polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny),
                    (x0 - nx, y0 - ny)])


def stroke(points, width, closed=False, round_joins=True):
    """A polyline of the given width with round joins and ends."""
    pts = list(points)
    pairs = list(zip(pts, pts[1:]))
    if closed:
        pairs.append((pts[-1], pts[0]))
    parts = [segment(a[0], a[1], b[0], b[1], width) for a, b in pairs]
    if round_joins:
        parts += [circle(x, y, width / 2) for x, y in pts]
    return Union(*parts)


def line(x0, y0, x1, y1, width):
    return stroke([(x0, y0), (x1, y1)], width)


# --------------------------------------------------------------------------------------------
# Canvas: premultiplied RGBA floats, shapes painted over with their coverage.

class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def fill(self, shape, colour, opacity=1.0):
        """Paint shape in colour ('#rrggbb' or a function of x, y) over what is there."""
        if isinstance(colour, str):
            flat = rgb(colour)
            colour_at = None
        else:
            colour_at = colour
        w = self.w
        first = max(0, int(math.floor(shape.top)))
        last = min(self.h, int(math.ceil(shape.bottom)))
        for py in range(first, last):
            cov = [0.0] * w
            hit = False
            for k in range(SUBROWS):
                for x0, x1 in shape.spans(py + (k + 0.5) / SUBROWS):
                    hit |= add_span(cov, x0, x1, 1.0 / SUBROWS)
            if not hit:
                continue
            row = py * w
            for px in range(w):
                c = cov[px]
                if c <= 1e-6:
                    continue
                a = min(c, 1.0) * opacity
                r, g, b = colour_at(px + 0.5, py + 0.5) if colour_at else flat
                p = self.px[row + px]
                keep = 1.0 - a
                p[0] = r * a + p[0] * keep
                p[1] = g * a + p[1] * keep
                p[2] = b * a + p[2] * keep
                p[3] = a + p[3] * keep

    def rgba_rows(self):
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a <= 0.5 / 255:
                    row += b"\0\0\0\0"
                    continue
                row += bytes((to_byte(r / a), to_byte(g / a), to_byte(b / a), to_byte(a)))
            rows.append(bytes(row))
        return rows


def to_byte(v):
    return max(0, min(255, int(round(v * 255))))


def add_span(cov, x0, x1, weight):
    """Add the part of [x0, x1) that falls in each pixel, times weight."""
    x0, x1 = max(0.0, x0), min(float(len(cov)), x1)
    if x1 <= x0:
        return False
    i0, i1 = int(x0), int(x1)
    if i0 == i1:
        cov[i0] += (x1 - x0) * weight
        return True
    cov[i0] += (i0 + 1 - x0) * weight
    for i in range(i0 + 1, i1):
        cov[i] += weight
    if i1 < len(cov):
        cov[i1] += (x1 - i1) * weight
    return True


# --------------------------------------------------------------------------------------------
# File writers

def png_bytes(w, h, rows):
    """An 8-bit RGBA PNG from h rows of w*4 bytes each."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def write_png(path, w, h, rows):
    with open(path, "wb") as f:
        f.write(png_bytes(w, h, rows))


def ico_bytes(images):
    """A Windows icon holding each (size, png bytes) as a PNG entry, smallest first."""
    header = struct.pack("<HHH", 0, 1, len(images))
    entries = b""
    data = b""
    offset = 6 + 16 * len(images)
    for size, png in images:
        side = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(png), offset + len(data))
        data += png
    return header + entries + data


def bmp4_bytes(w, h, palette, indices):
    """A 4-bit Windows BMP: BITMAPINFOHEADER, a 16-entry palette, rows bottom-up, each padded
    to a multiple of 4 bytes. indices is h rows of w palette indices, top row first."""
    assert len(palette) == 16
    row_bytes = ((w * 4 + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(indices):
        packed = bytearray()
        for x in range(0, w, 2):
            hi = row[x]
            lo = row[x + 1] if x + 1 < w else 0
            packed.append((hi << 4) | lo)
        packed += b"\0" * (row_bytes - len(packed))
        pixels += packed
    colours = b"".join(struct.pack("<BBBB", int(c[5:7], 16), int(c[3:5], 16), int(c[1:3], 16), 0)
                       for c in palette)
    offset = 14 + 40 + len(colours)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    # 2835 pixels per metre = 72 dpi.
    info_header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    return file_header + info_header + colours + bytes(pixels)


def enlarged_preview_rows(w, h, rows, factor=8):
    """Rows of a copy enlarged factor times, over a grey checkerboard to show transparency."""
    out = []
    for y in range(h * factor):
        src = rows[y // factor]
        row = bytearray()
        for x in range(w * factor):
            r, g, b, a = src[(x // factor) * 4:(x // factor) * 4 + 4]
            check = 205 if ((x // 8) + (y // 8)) % 2 else 240
            t = a / 255.0
            row += bytes((round(r * t + check * (1 - t)), round(g * t + check * (1 - t)),
                          round(b * t + check * (1 - t)), 255))
        out.append(bytes(row))
    return out


# --------------------------------------------------------------------------------------------
# Shared motif pieces

BANANA = "#f7d323"
BANANA_SHADE = "#e0a914"
BANANA_LIGHT = "#fff0a6"
BANANA_EDGE = "#6a4a08"
INK = "#1c1f24"


def banana_outline(cx, cy, radius, a_tip, a_stem, thickness, steps=40):
    """A crescent along a circular arc around (cx, cy), from its tip at angle a_tip to its
    stem end at a_stem (degrees, y down). It bulges outwards more than inwards, which is what
    makes a crescent read as a banana rather than a moon."""
    outer, inner = [], []
    for i in range(steps + 1):
        u = i / steps
        a = math.radians(a_tip + (a_stem - a_tip) * u)
        # Thickest a little past the middle, blunt at the stem end, pointed at the tip.
        t = thickness * (math.sin(math.pi * (0.08 + 0.84 * u)) ** 0.75)
        ro, ri = radius + 0.62 * t, radius - 0.38 * t
        outer.append((cx + ro * math.cos(a), cy + ro * math.sin(a)))
        inner.append((cx + ri * math.cos(a), cy + ri * math.sin(a)))
    return outer + inner[::-1]


def banana_parts(cx, cy, radius, a_tip, a_stem, thickness):
    """The banana's pieces as point lists: body, stalk, the cut end of the stalk, the ridge
    line along it, and the centre of the brown tip."""
    body = banana_outline(cx, cy, radius, a_tip, a_stem, thickness)
    # The stalk continues along the tangent at the stem end, away from the tip, narrowing.
    a = math.radians(a_stem)
    direction = 1 if a_stem > a_tip else -1
    tx, ty = -math.sin(a) * direction, math.cos(a) * direction
    nx, ny = -ty, tx
    sx, sy = cx + (radius + 0.1 * thickness) * math.cos(a), \
        cy + (radius + 0.1 * thickness) * math.sin(a)
    length, width = thickness * 0.6, thickness * 0.34
    ex, ey = sx + tx * length, sy + ty * length
    cx0, cy0 = sx + tx * length * 0.78, sy + ty * length * 0.78

    def across(px, py, half):
        return [(px + nx * half, py + ny * half), (px - nx * half, py - ny * half)]
    root, end, cut = across(sx, sy, width * 0.62), across(ex, ey, width * 0.45), \
        across(cx0, cy0, width * 0.48)
    stalk = [root[0], end[0], end[1], root[1]]
    stalk_end = [cut[0], end[0], end[1], cut[1]]
    ridge = []
    for i in range(6, 35):
        u = i / 40
        aa = math.radians(a_tip + (a_stem - a_tip) * u)
        t = thickness * (math.sin(math.pi * (0.08 + 0.84 * u)) ** 0.75)
        rr = radius + 0.18 * t
        ridge.append((cx + rr * math.cos(aa), cy + rr * math.sin(aa)))
    a0 = math.radians(a_tip)
    tip = (cx + (radius + 0.05 * thickness) * math.cos(a0),
           cy + (radius + 0.05 * thickness) * math.sin(a0))
    return body, stalk, stalk_end, ridge, tip


def draw_banana(c, cx, cy, radius, a_tip, a_stem, thickness, edge_width):
    """A shaded banana with outline, stalk and brown tip; all lengths in pixels."""
    body, stalk, stalk_end, ridge, tip = banana_parts(cx, cy, radius, a_tip, a_stem, thickness)
    c.fill(Polygon(stalk), "#7d8a2c")
    c.fill(Polygon(stalk_end), "#4b3a12")
    c.fill(stroke(stalk, edge_width, closed=True), BANANA_EDGE)

    # Shading across the banana: light on the inner (upper) side, darker on the outer belly.
    base, light, shade = rgb(BANANA), rgb(BANANA_LIGHT), rgb(BANANA_SHADE)

    def shading(x, y):
        f = (math.hypot(x - cx, y - cy) - radius) / thickness   # about -0.38 .. 0.62
        if f < -0.12:
            return mix(base, light, (-0.12 - f) / 0.22)
        return mix(base, shade, (f - 0.18) / 0.45)
    c.fill(Polygon(body), shading)
    c.fill(stroke(ridge, max(edge_width * 0.55, 0.5)), BANANA_SHADE, 0.8)
    c.fill(circle(tip[0], tip[1], max(thickness * 0.13, edge_width * 0.9)), "#4b3a12")
    c.fill(stroke(body, edge_width, closed=True), BANANA_EDGE)


# --------------------------------------------------------------------------------------------
# Program icon: a drawing sheet with a few straight lines on it and a banana in the corner.
# Drawn in a 256-unit square and scaled to the requested size. The straight lines and the
# sheet's edge get a whole number of pixels' width and sit on the pixel grid, so that they stay
# sharp at 32 and 48 pixels instead of smearing over two half-covered columns.

SHEET = [(44, 14), (172, 14), (212, 54), (212, 242), (44, 242)]
FOLD = [(172, 14), (172, 54), (212, 54)]
# Banana: arc centre x, y, radius, tip angle, stem angle, thickness.
ICON_BANANA = (100, 68, 150, 106, 34, 48)
# The line drawing on the sheet: a box in oblique projection, so every line is horizontal,
# vertical or at 45 degrees.
DRAWING = [
    [(58, 98), (140, 98), (140, 180), (58, 180), (58, 98)],     # front face
    [(58, 98), (90, 66), (172, 66), (172, 148), (140, 180)],    # top and side edges
    [(140, 98), (172, 66)],
]


def draw_icon(size, grips=False, shadow=True):
    """The icon at size x size pixels; grips marks the line ends with CAD-style handles."""
    c = Canvas(size, size)
    s = size / 256.0

    def snap(pts, width):
        """Scale pts and put them where a line of width whole pixels covers whole pixels."""
        off = 0.0 if width % 2 == 0 else 0.5
        return [(round(x * s - off) + off, round(y * s - off) + off) for x, y in pts]

    edge = max(1, round(6 * s))
    sheet, fold = snap(SHEET, edge), snap(FOLD, edge)
    if shadow:
        shift = max(1, round(7 * s))
        c.fill(Polygon([(x + shift, y + shift) for x, y in sheet]), "#000000", 0.22)
    c.fill(Polygon(sheet), linear_gradient("#ffffff", "#e9eff6", (0, sheet[0][1]),
                                           (0, sheet[-1][1])))
    if size >= 48:
        # Faint drafting grid, too fine to show at the smallest size.
        half = max(0.5 * s, 0.2)
        for gx in range(68, 212, 24):
            c.fill(rect(gx * s - half, 60 * s, gx * s + half, 236 * s), "#9ec0e6", 0.55)
        for gy in range(62, 242, 24):
            c.fill(rect(50 * s, gy * s - half, 206 * s, gy * s + half), "#9ec0e6", 0.55)
    c.fill(Polygon(fold), "#cdd7e3")
    c.fill(stroke(sheet, edge, closed=True), "#3a4454")
    c.fill(stroke(fold, edge, closed=True), "#3a4454")

    ink = max(2, round(13 * s))
    for polyline in DRAWING:
        c.fill(stroke(snap(polyline, ink), ink), INK)
    if grips:
        # Small square handles on the corners, as a CAD program marks a line's points.
        g = max(1.5, 9 * s)
        done = set()
        for polyline in DRAWING:
            for x, y in snap(polyline, ink):
                if (x, y) in done:
                    continue
                done.add((x, y))
                c.fill(rect(x - g, y - g, x + g, y + g), "#ffffff")
                c.fill(stroke([(x - g, y - g), (x + g, y - g), (x + g, y + g), (x - g, y + g)],
                              max(1.0, 4 * s), closed=True, round_joins=False), "#1f6fd6")

    draw_banana(c, *(v * s for v in ICON_BANANA[:3]), *ICON_BANANA[3:5], ICON_BANANA[5] * s,
                max(7 * s, 1.0))
    return c


# --------------------------------------------------------------------------------------------
# Step pictures, 48x48

def draw_open():
    c = Canvas(48, 48)
    edge = "#6b4510"
    back = [(3, 9), (16, 9), (19.5, 12.5), (41, 12.5), (41, 41), (3, 41)]
    c.fill(Polygon(back), linear_gradient("#d9a43e", "#b97f1f", (0, 9), (0, 41)))
    c.fill(stroke(back, 1.3, closed=True), edge)
    # A scanned line drawing sticking out of the folder, tilted a little.
    tilt = math.radians(-7)

    def turn(pts, ox=24, oy=20):
        ct, st = math.cos(tilt), math.sin(tilt)
        return [(ox + (x - ox) * ct - (y - oy) * st, oy + (x - ox) * st + (y - oy) * ct)
                for x, y in pts]
    sheet = turn([(11, 4), (37, 4), (37, 30), (11, 30)])
    c.fill(Polygon(sheet), "#ffffff")
    c.fill(stroke(sheet, 1.0, closed=True), "#56606e")
    for pts in ([(15, 11), (24, 11), (24, 20), (15, 20), (15, 11)],
                [(15, 11), (19, 7), (28, 7), (28, 16), (24, 20)], [(24, 11), (28, 7)]):
        c.fill(stroke(turn(pts), 1.4), INK)
    front = [(8, 21), (46, 21), (40.5, 44), (2, 44)]
    c.fill(Polygon(front), linear_gradient("#ffd977", "#eaa933", (0, 21), (0, 44)))
    c.fill(stroke(front, 1.3, closed=True), edge)
    c.fill(line(9.5, 23.6, 43.5, 23.6, 1.0), "#fff3c9", 0.8)
    return c


def draw_calc():
    c = Canvas(48, 48)
    body = rounded_rect_points(8.5, 2.5, 39.5, 45.5, 4)
    c.fill(Polygon(body), linear_gradient("#5a6678", "#323a48", (0, 2), (0, 46)))
    c.fill(stroke(body, 1.3, closed=True), "#161a22")
    # Display: a small zigzag of straight lines, the kind of thing the program computes.
    c.fill(rounded_rect(12.5, 6.5, 35.5, 16.5, 1.5), "#cfe6c4")
    c.fill(stroke(rounded_rect_points(12.5, 6.5, 35.5, 16.5, 1.5), 1.0, closed=True), "#1e2a1c")
    c.fill(stroke([(15.5, 14), (20, 9.5), (24, 12.5), (28.5, 9), (32.5, 12)], 1.3), "#22301f")
    keys = [12.5, 18.5, 24.5, 30.5]
    rows = [20, 26, 32, 38]
    for j, ky in enumerate(rows):
        for i, kx in enumerate(keys):
            last = (i == 3 and j >= 2)
            if i == 3 and j == 3:
                continue    # the tall '=' key takes this place
            h = 10 if last else 4.5
            fill = "#f2c21d" if last else ("#e6e9ee" if i < 3 else "#aab4c2")
            c.fill(rounded_rect(kx, ky, kx + 5, ky + h, 1.0), "#10141a")
            c.fill(rounded_rect(kx + 0.5, ky + 0.3, kx + 4.5, ky + h - 0.8, 0.8), fill)
    # '=' on the tall key.
    c.fill(rect(31.8, 35.6, 34.2, 36.6), "#5a4300")
    c.fill(rect(31.8, 37.9, 34.2, 38.9), "#5a4300")
    return c


def draw_save():
    c = Canvas(48, 48)
    body = [(5.5, 5.5), (38.5, 5.5), (42.5, 9.5), (42.5, 42.5), (5.5, 42.5)]
    c.fill(Polygon(body), linear_gradient("#4f78b3", "#2f4f80", (0, 5), (0, 43)))
    c.fill(stroke(body, 1.3, closed=True), "#15233a")
    # Metal shutter with its window.
    c.fill(rect(14, 5.5, 34, 18), linear_gradient("#e4e8ee", "#a9b2bf", (0, 5), (0, 18)))
    c.fill(stroke([(14, 5.5), (14, 18), (34, 18), (34, 5.5)], 1.0), "#3a4452")
    c.fill(rect(27, 8, 31, 15.5), "#2b3340")
    # Label with ruled lines.
    c.fill(rect(10.5, 23.5, 37.5, 42.5), "#fbfbf7")
    c.fill(stroke([(10.5, 42.5), (10.5, 23.5), (37.5, 23.5), (37.5, 42.5)], 1.0), "#15233a")
    for y in (28, 32.5, 37):
        c.fill(line(14, y, 34, y, 1.2), "#6b7a90")
    c.fill(line(14, 28, 24, 28, 1.6), INK)
    return c


def draw_arrow():
    c = Canvas(16, 16)
    outline = [(5.5, 1.5), (10.5, 1.5), (10.5, 7.5), (14, 7.5), (8, 14.5), (2, 7.5), (5.5, 7.5)]
    c.fill(Polygon(outline), linear_gradient("#6fa3e6", "#2b62b3", (0, 1), (0, 15)))
    c.fill(stroke(outline, 1.0, closed=True), "#1b3866")
    return c


# --------------------------------------------------------------------------------------------
# The foreman: a monkey in a hard hat and a high-visibility vest.

def draw_foreman():
    c = Canvas(48, 48)
    fur, fur_edge, face = "#7b4a24", "#35200e", "#efc69c"
    # Shoulders in an orange vest with a reflective stripe.
    shoulders = Intersection(ellipse(24, 50, 20, 12), rect(0, 0, 48, 48))
    c.fill(shoulders, "#3a210f")
    c.fill(Intersection(ellipse(24, 50, 19, 11), rect(0, 0, 48, 48)),
           linear_gradient("#ff9a3c", "#e46a0e", (0, 38), (0, 48)))
    c.fill(Intersection(ellipse(24, 50, 19, 11), rect(0, 43, 48, 45)), "#f8ec6a")
    c.fill(Polygon([(20, 38), (28, 38), (24, 45)]), "#3a210f")
    # Ears.
    for ex in (10.5, 37.5):
        c.fill(circle(ex, 25, 5.2), fur_edge)
        c.fill(circle(ex, 25, 4.3), fur)
        c.fill(circle(ex, 25, 2.5), "#d9a57a")
    # Head.
    c.fill(circle(24, 24.5, 13.2), fur_edge)
    c.fill(circle(24, 24.5, 12.3), linear_gradient("#94602f", "#6a3d1c", (0, 12), (0, 37)))
    # Face: two eye patches running into a broad muzzle.
    face_shape = Union(circle(19.3, 23.5, 5.6), circle(28.7, 23.5, 5.6),
                       ellipse(24, 30.3, 9.2, 6.2))
    c.fill(face_shape, face)
    for ex in (19.6, 28.4):
        c.fill(ellipse(ex, 23.2, 1.9, 2.2), "#1a1208")
        c.fill(circle(ex + 0.6, 22.4, 0.65), "#ffffff")
    c.fill(circle(22.9, 28.2, 0.75), "#5a3418")
    c.fill(circle(25.1, 28.2, 0.75), "#5a3418")
    c.fill(stroke([(20, 31.2), (22, 32.9), (24, 33.4), (26, 32.9), (28, 31.2)], 1.1), "#5a3418")
    # Hard hat: dome, brim, ridge.
    hat_edge = "#765400"
    dome = Intersection(ellipse(24, 15.5, 12.2, 11), rect(0, 0, 48, 15.5))
    c.fill(Intersection(ellipse(24, 15.5, 13.2, 12), rect(0, 0, 48, 15.5)), hat_edge)
    c.fill(dome, linear_gradient("#ffe35a", "#eab308", (14, 5), (30, 16)))
    c.fill(rounded_rect(7, 13.5, 41, 18, 2.2), hat_edge)
    c.fill(rounded_rect(7.9, 14.3, 40.1, 17.2, 1.6),
           linear_gradient("#ffe35a", "#e0a800", (0, 14), (0, 17.5)))
    c.fill(rounded_rect(22, 4.6, 26, 14.5, 1.6), "#d9a300")
    c.fill(ellipse(18, 9.5, 2.3, 1.4, math.radians(-35)), "#fff6c0", 0.8)
    return c


# --------------------------------------------------------------------------------------------
# Speech bubble, 128x48. The program writes its hints into BUBBLE_TEXT, which must stay plain
# white; the tail points left and down, to the foreman standing left of the bubble.

BUBBLE_TEXT = (12, 4, 109, 41)   # x, y, width, height


def draw_bubble():
    c = Canvas(128, 48)
    x0, y0, x1, y1, r = 7.75, 1.25, 126.75, 46.75, 6
    steps = 8
    path = rounded_rect_points(x0, y0, x1, y1, r, steps)
    # The tail leaves the left edge just above the bottom-left corner, runs out to a point
    # at the far left bottom and comes back in along a curve to the middle of the left edge.
    tip, top = (0.6, 47.3), (x0, 22.0)
    curve = [quad_point(tip, (x0 - 0.5, 38.0), top, i / 8) for i in range(1, 9)]
    after_corner = 3 * (steps + 1)
    path[after_corner:after_corner] = [tip] + curve
    c.fill(Polygon(path), "#ffffff")
    c.fill(stroke(path, 1.5, closed=True), "#2b3340")
    # A light shade along the inner bottom edge gives the bubble a little depth, kept out of
    # the text area.
    c.fill(Intersection(Difference(rounded_rect(x0 + 0.75, y0 + 0.75, x1 - 0.75, y1 - 0.75,
                                                r - 0.75),
                                   rounded_rect(x0 + 0.75, y0 - 2, x1 - 0.75, y1 - 1.9, r)),
                        rect(13, 45, 125, 48)), "#dfe4ea")
    return c


def quad_point(p0, p1, p2, t):
    """The point at t on the quadratic Bezier curve p0, p1, p2."""
    u = 1 - t
    return (u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
            u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1])


def check_bubble_text_area(rows):
    x, y, w, h = BUBBLE_TEXT
    for yy in range(y, y + h):
        for xx in range(x, x + w):
            assert rows[yy][xx * 4:xx * 4 + 4] == b"\xff\xff\xff\xff", \
                "bubble text area not plain white at (%d, %d)" % (xx, yy)


# --------------------------------------------------------------------------------------------
# Title: "Rastrel Tamlow" in a small bitmap font of our own, each font pixel drawn 2x2.

FONT = {
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "l": ["##.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"],
    "w": [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    " ": ["...", "...", "...", "...", "...", "...", "..."],
}


def text_cells(text):
    """Font pixels of text as (column, row) pairs, one column of space between letters."""
    cells, col = [], 0
    for ch in text:
        glyph = FONT[ch]
        for row, bits in enumerate(glyph):
            for i, bit in enumerate(bits):
                if bit == "#":
                    cells.append((col + i, row))
        col += len(glyph[0]) + 1
    return cells, col - 1


def draw_title():
    c = Canvas(160, 24)
    cells, width = text_cells("Rastrel Tamlow")
    scale = 2
    left = (160 - width * scale) // 2
    top = (24 - 7 * scale) // 2 - 1
    for cx, cy in cells:
        x, y = left + cx * scale, top + cy * scale
        c.fill(rect(x, y, x + scale, y + scale), "#24303f")
    # A banana-yellow rule under the words.
    c.fill(rect(left, top + 7 * scale + 3, left + width * scale + 1, top + 7 * scale + 4),
           "#f2c21d")
    return c


# --------------------------------------------------------------------------------------------
# 16-colour bananas, pixel by pixel. White is the transparent colour for the program, so the
# drawings never use it inside.

BMP_PALETTE = [
    "#ffffff",  # . background (transparent)
    "#000000",  # (unused)
    "#5e4006",  # o outline
    "#f5d020",  # Y peel
    "#fff09a",  # h peel highlight
    "#d99e0c",  # d peel shade
    "#4b3410",  # b brown tip / stalk end
    "#7b8a2a",  # g green stalk
    "#fbf1d2",  # c flesh
    "#e8d6a4",  # f flesh shade
    "#fdf7b8",  # i inside of the peel
    "#808080", "#c0c0c0", "#404040", "#800000", "#000080",   # unused
]
BMP_KEYS = {".": 0, "o": 2, "Y": 3, "h": 4, "d": 5, "b": 6, "g": 7, "c": 8, "f": 9, "i": 10}

BANANA_WHOLE = [
    "................",
    "............bb..",
    "............gg..",
    "...........ogo..",
    "..........oYYo..",
    "..........ohYdo.",
    ".........ohYYdo.",
    "........ohYYYdo.",
    ".......ohYYYdo..",
    "......ohYYYddo..",
    "....oohYYYYdo...",
    ".boohYYYYYddo...",
    ".bYYYYYYYddo....",
    "..oddddddoo.....",
    "...ooooooo......",
    "................",
]

BANANA_PEELED = [
    "......oooo......",
    ".....occcco.....",
    ".....occcfo.....",
    ".....occcfo.....",
    ".....occcfo.....",
    "..oo.occcfo.oo..",
    ".oYioocccfooiYo.",
    ".oYiYoccffoYiYo.",
    "oYio.ohYYdo.oiYo",
    "oYo..ohYYdo..oYo",
    "oo...ohYYdo...oo",
    ".....ohYYdo.....",
    ".....ohYYdo.....",
    "......oYdo......",
    "......oggo......",
    ".......bb.......",
]


def bmp_indices(art):
    assert len(art) == 16 and all(len(r) == 16 for r in art)
    return [[BMP_KEYS[ch] for ch in row] for row in art]


def indices_to_rgba_rows(indices, palette, transparent=0):
    rows = []
    for row in indices:
        out = bytearray()
        for i in row:
            if i == transparent:
                out += b"\0\0\0\0"
            else:
                r, g, b = (int(palette[i][k:k + 2], 16) for k in (1, 3, 5))
                out += bytes((r, g, b, 255))
        rows.append(bytes(out))
    return rows


# --------------------------------------------------------------------------------------------
# The scalable icon for the desktop entry: the same sheet, lines and banana as the PNGs.

ICON_SVG = """<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="paper" x1="0" y1="14" x2="0" y2="242" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#ffffff"/>
      <stop offset="1" stop-color="#e9eff6"/>
    </linearGradient>
    <linearGradient id="peel" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#fff0a6"/>
      <stop offset="0.45" stop-color="#f7d323"/>
      <stop offset="1" stop-color="#e0a914"/>
    </linearGradient>
  </defs>
  <!-- sheet with its shadow and folded corner -->
  <path d="M51 21H179L219 61V249H51Z" fill="#000000" fill-opacity="0.22"/>
  <path d="M44 14H172L212 54V242H44Z" fill="url(#paper)"/>
  <g stroke="#9ec0e6" stroke-opacity="0.55" stroke-width="1">
    <path d="M68 60V236M92 60V236M116 60V236M140 60V236M164 60V236M188 60V236"/>
    <path d="M50 62H206M50 86H206M50 110H206M50 134H206M50 158H206M50 182H206M50 206H206M50 230H206"/>
  </g>
  <path d="M172 14V54H212Z" fill="#cdd7e3"/>
  <g fill="none" stroke="#3a4454" stroke-width="6" stroke-linejoin="round">
    <path d="M44 14H172L212 54V242H44Z"/>
    <path d="M172 14V54H212Z"/>
  </g>
  <!-- the straight-line drawing -->
  <g fill="none" stroke="#1c1f24" stroke-width="13" stroke-linecap="round" stroke-linejoin="round">
    DRAWING_PATHS
  </g>
  <!-- banana -->
  <path d="BANANA_STALK" fill="#7d8a2c"/>
  <path d="BANANA_CUT" fill="#4b3a12"/>
  <path d="BANANA_STALK" fill="none" stroke="#6a4a08" stroke-width="7" stroke-linejoin="round"/>
  <path d="BANANA_BODY" fill="url(#peel)"/>
  <path d="BANANA_RIDGE" fill="none" stroke="#e0a914" stroke-width="4" stroke-linecap="round"/>
  <circle cx="BANANA_TIP_X" cy="BANANA_TIP_Y" r="7" fill="#4b3a12"/>
  <path d="BANANA_BODY" fill="none" stroke="#6a4a08" stroke-width="7" stroke-linejoin="round"/>
</svg>
"""


def svg_path(points, closed=True):
    d = "M" + " L".join("%.1f %.1f" % p for p in points)
    return d + ("Z" if closed else "")


def icon_svg():
    """The SVG text above with the banana's outlines filled in from the same geometry the
    PNG icons use, so both show the same banana."""
    body, stalk, stalk_end, ridge, tip = banana_parts(*ICON_BANANA)
    return (ICON_SVG.replace("BANANA_BODY", svg_path(body))
            .replace("BANANA_STALK", svg_path(stalk))
            .replace("BANANA_CUT", svg_path(stalk_end))
            .replace("BANANA_RIDGE", svg_path(ridge, closed=False))
            .replace("BANANA_TIP_X", "%.1f" % tip[0])
            .replace("BANANA_TIP_Y", "%.1f" % tip[1])
            .replace("DRAWING_PATHS", "\n    ".join('<path d="%s"/>' % svg_path(p, closed=False)
                                                   for p in DRAWING)))


def main(argv):
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
        os.makedirs(preview, exist_ok=True)
    elif len(argv) != 1:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(ART_DIR, exist_ok=True)
    written = []

    def save_canvas(name, canvas):
        rows = canvas.rgba_rows()
        save_rows(name, canvas.w, canvas.h, rows)
        return rows

    def save_rows(name, w, h, rows):
        write_png(os.path.join(ART_DIR, name), w, h, rows)
        written.append(name)
        if preview:
            write_png(os.path.join(preview, name), w * 8, h * 8,
                      enlarged_preview_rows(w, h, rows))

    save_canvas("icon.png", draw_icon(32))
    save_canvas("icon-48.png", draw_icon(48))
    save_canvas("icon-256.png", draw_icon(256))
    # The Windows programs' icon (the executable's resource, the Start-menu entry, the installer).
    icons = []
    for size in (16, 32, 48, 256):
        canvas = draw_icon(size)
        icons.append((size, png_bytes(canvas.w, canvas.h, canvas.rgba_rows())))
    with open(os.path.join(ART_DIR, "icon.ico"), "wb") as f:
        f.write(ico_bytes(icons))
    save_canvas("program.png", draw_icon(32, grips=True, shadow=False))
    save_canvas("open.png", draw_open())
    save_canvas("calc.png", draw_calc())
    save_canvas("save.png", draw_save())
    arrow = draw_arrow()
    save_canvas("arrow1.png", arrow)
    save_canvas("arrow2.png", arrow)
    save_canvas("foreman.png", draw_foreman())
    check_bubble_text_area(save_canvas("bubble.png", draw_bubble()))
    save_canvas("title.png", draw_title())

    for name, art in (("banana", BANANA_WHOLE), ("banana-peeled", BANANA_PEELED)):
        indices = bmp_indices(art)
        with open(os.path.join(ART_DIR, name + ".bmp"), "wb") as f:
            f.write(bmp4_bytes(16, 16, BMP_PALETTE, indices))
        written.append(name + ".bmp")
        save_rows(name + ".png", 16, 16, indices_to_rgba_rows(indices, BMP_PALETTE))

    with open(os.path.join(ART_DIR, "icon.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(icon_svg())
    written.append("icon.svg")

    with open(os.path.join(ART_DIR, "art.qrc"), "w", encoding="utf-8", newline="\n") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/art">\n')
        for name in sorted(written):
            f.write("    <file>%s</file>\n" % name)
        f.write("  </qresource>\n</RCC>\n")
    for name in sorted(written) + ["art.qrc"]:
        print(os.path.join("shell", "art", name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
