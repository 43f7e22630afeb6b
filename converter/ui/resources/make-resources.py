#!/usr/bin/env python3
"""Draws the window's pictures and its chime with the standard library only.

Writes, next to this script, the PNG pictures named as the program loads them
(BMP_DORVI, BMP_STOP, the four step marks, the button pictures, the About logos),
the application icon into data/desktop/, and SND_DAVIVA.wav. Each picture is a list
of filled shapes tested per sub-sample (4 x 4 per pixel), so edges are smooth.
Run it again after changing a drawing; the outputs are committed.
"""
import math
import os
import struct
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


# ---- shapes: each has a bounding box and an inside test ---------------------------
class Shape:
    def __init__(self, box, inside, color):
        self.box, self.inside, self.color = box, inside, color


def rgba(hexcolor, alpha=255):
    h = hexcolor.lstrip("#")
    return (int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16), alpha)


def circle(cx, cy, r, color):
    return Shape((cx - r, cy - r, cx + r, cy + r),
                 lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, color)


def ring(cx, cy, r, w, color, a0=0.0, a1=360.0):
    """A stroke of width w along the circle of radius r from angle a0 to a1 (degrees,
    0 = right, counter-clockwise on screen), with round ends."""
    full = (a1 - a0) >= 360
    p0 = (cx + r * math.cos(math.radians(a0)), cy - r * math.sin(math.radians(a0)))
    p1 = (cx + r * math.cos(math.radians(a1)), cy - r * math.sin(math.radians(a1)))
    h = w / 2.0

    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) <= h:
            if full:
                return True
            a = math.degrees(math.atan2(-(y - cy), x - cx)) % 360
            lo = a0 % 360
            span = a1 - a0
            if (a - lo) % 360 <= span:
                return True
        if not full:
            for px, py in (p0, p1):
                if (x - px) ** 2 + (y - py) ** 2 <= h * h:
                    return True
        return False

    return Shape((cx - r - h, cy - r - h, cx + r + h, cy + r + h), inside, color)


def line(x0, y0, x1, y1, w, color):
    """A stroke of width w with round ends."""
    h = w / 2.0
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / ll))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= h * h

    return Shape((min(x0, x1) - h, min(y0, y1) - h, max(x0, x1) + h, max(y0, y1) + h),
                 inside, color)


def polyline(points, w, color):
    return [line(*points[i], *points[i + 1], w, color) for i in range(len(points) - 1)]


def polygon(points, color):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]

    def inside(x, y):
        c = False
        n = len(points)
        j = n - 1
        for i in range(n):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c

    return Shape((min(xs), min(ys), max(xs), max(ys)), inside, color)


def rounded_rect(x0, y0, x1, y1, r, color):
    def inside(x, y):
        qx = max(x0 + r - x, 0, x - (x1 - r))
        qy = max(y0 + r - y, 0, y - (y1 - r))
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        return qx * qx + qy * qy <= r * r

    return Shape((x0, y0, x1, y1), inside, color)


def regular_polygon(cx, cy, r, n, rot, color):
    pts = [(cx + r * math.cos(math.radians(rot + 360.0 * i / n)),
            cy + r * math.sin(math.radians(rot + 360.0 * i / n))) for i in range(n)]
    return polygon(pts, color)


def vgradient(y0, y1, top, bottom):
    """A colour that runs from top to bottom between the heights y0 and y1."""
    a, b = rgba(top), rgba(bottom)

    def color(x, y):
        t = max(0.0, min(1.0, (y - y0) / float(y1 - y0)))
        return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(4))

    return color


# ---- a small stroke font on a 4 x 6 grid (x 0..4, y 0..6), for the logo texts -------
def glyph(ch, x, y, s, w, color):
    """Strokes of one letter with its top left at x, y; one grid unit is s pixels."""
    P = lambda gx, gy: (x + gx * s, y + gy * s)
    out = []

    def L(*pts):
        out.extend(polyline([P(*p) for p in pts], w, color))

    def A(gx, gy, gr, a0, a1):
        cx, cy = P(gx, gy)
        out.append(ring(cx, cy, gr * s, w, color, a0, a1))

    if ch == "D":
        L((0, 0), (0, 6)); L((0, 0), (1.5, 0)); L((0, 6), (1.5, 6))
        A(1.5, 3, 3, -90, 90) if False else None
        out.append(ring(*P(1, 3), 3 * s, w, color, -90, 90))
        L((1, 0), (1.5, 0)); L((1, 6), (1.5, 6))
    elif ch == "O":
        out.append(ring(*P(2, 1.75), 1.75 * s, w, color, 0, 180))
        out.append(ring(*P(2, 4.25), 1.75 * s, w, color, 180, 360))
        L((0.25, 1.75), (0.25, 4.25)); L((3.75, 1.75), (3.75, 4.25))
    elif ch == "R":
        L((0, 6), (0, 0), (2, 0)); L((0, 3.2), (2, 3.2))
        out.append(ring(*P(2, 1.6), 1.6 * s, w, color, -90, 90))
        L((1.6, 3.2), (3.6, 6))
    elif ch == "V":
        L((0, 0), (2, 6), (4, 0))
    elif ch == "I":
        L((2, 0), (2, 6)); L((1, 0), (3, 0)); L((1, 6), (3, 6))
    elif ch == "X":
        L((0, 0), (4, 6)); L((4, 0), (0, 6))
    elif ch == "M":
        L((0, 6), (0, 0), (2, 3.5), (4, 0), (4, 6))
    elif ch == "L":
        L((0, 0), (0, 6), (3.5, 6))
    elif ch == "<":
        L((3.5, 0.8), (0.5, 3), (3.5, 5.2))
    elif ch == ">":
        L((0.5, 0.8), (3.5, 3), (0.5, 5.2))
    elif ch == "/":
        L((3.2, 0), (0.8, 6))
    elif ch == "C":
        L((4, 0.8), (3.2, 0), (0.8, 0), (0, 0.8), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2))
    elif ch == "G":
        L((4, 0.8), (3.2, 0), (0.8, 0), (0, 0.8), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2), (4, 3.4), (2.2, 3.4))
    elif ch == "U":
        L((0, 0), (0, 5.2), (0.8, 6), (3.2, 6), (4, 5.2), (4, 0))
    elif ch == "E":
        L((3.8, 0), (0, 0), (0, 6), (3.8, 6)); L((0, 3), (3, 3))
    elif ch == "S":
        L((4, 0.8), (3.2, 0), (0.8, 0), (0, 0.8), (0, 2.2), (0.8, 3), (3.2, 3), (4, 3.8), (4, 5.2), (3.2, 6),
          (0.8, 6), (0, 5.2))
    elif ch == "H":
        L((0, 0), (0, 6)); L((4, 0), (4, 6)); L((0, 3), (4, 3))
    elif ch == "A":
        L((0, 6), (2, 0), (4, 6)); L((0.7, 4), (3.3, 4))
    elif ch == "v":
        L((0.5, 2.2), (2, 6), (3.5, 2.2))
    elif ch == "2":
        out.append(ring(*P(2, 1.6), 1.6 * s, w, color, -40, 180))
        L((3.23, 2.63), (0.2, 6), (4, 6))
    elif ch == "3":
        out.append(ring(*P(1.9, 1.5), 1.5 * s, w, color, -90, 160))
        out.append(ring(*P(1.9, 4.4), 1.6 * s, w, color, -165, 90))
    return out


def text(t, x, y, s, w, color, advance=5.2):
    out = []
    for i, ch in enumerate(t):
        out += glyph(ch, x + i * advance * s, y, s, w, color)
    return out


# ---- rasteriser ---------------------------------------------------------------------
def render(width, height, shapes, samples=4, background=(0, 0, 0, 0)):
    flat = []
    for s in shapes:
        flat.extend(s if isinstance(s, list) else [s])
    offs = [(i + 0.5) / samples for i in range(samples)]
    n = samples * samples
    rows = []
    for py in range(height):
        row = bytearray()
        for px in range(width):
            active = [s for s in flat
                      if s.box[0] - 1 <= px + 1 and s.box[2] + 1 >= px
                      and s.box[1] - 1 <= py + 1 and s.box[3] + 1 >= py]
            acc = [0.0, 0.0, 0.0, 0.0]  # premultiplied
            for oy in offs:
                for ox in offs:
                    x, y = px + ox, py + oy
                    r, g, b, a = [c / 255.0 for c in background]
                    r, g, b = r * a, g * a, b * a
                    for s in active:
                        if s.inside(x, y):
                            c = s.color(x, y) if callable(s.color) else s.color
                            ca = c[3] / 255.0
                            r = c[0] / 255.0 * ca + r * (1 - ca)
                            g = c[1] / 255.0 * ca + g * (1 - ca)
                            b = c[2] / 255.0 * ca + b * (1 - ca)
                            a = ca + a * (1 - ca)
                    acc[0] += r; acc[1] += g; acc[2] += b; acc[3] += a
            a = acc[3] / n
            if a > 0:
                pix = (acc[0] / n / a, acc[1] / n / a, acc[2] / n / a, a)
            else:
                pix = (0, 0, 0, 0)
            row += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in pix)
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, image):
    width, height, rows = image
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    print("wrote", os.path.relpath(path, ROOT))


# ---- the pictures -------------------------------------------------------------------
WHITE = rgba("#ffffff")


def mark_ok():
    return [circle(8, 8, 7.5, rgba("#1e8e3e")), circle(8, 8, 6.5, vgradient(1, 15, "#43b55a", "#1e8e3e")),
            polyline([(4.4, 8.3), (7.0, 10.9), (11.8, 5.4)], 2.0, WHITE)]


def mark_failed():
    return [circle(8, 8, 7.5, rgba("#b3261e")), circle(8, 8, 6.5, vgradient(1, 15, "#e5534b", "#c0392b")),
            line(5.3, 5.3, 10.7, 10.7, 2.0, WHITE), line(10.7, 5.3, 5.3, 10.7, 2.0, WHITE)]


def mark_warn():
    outer = [(8, 0.8), (15.4, 14.6), (0.6, 14.6)]
    inner = [(8, 2.6), (13.9, 13.7), (2.1, 13.7)]
    ink = rgba("#3d2a00")
    return [polygon(outer, rgba("#b7791f")), polygon(inner, vgradient(2, 14, "#ffd54a", "#f5a623")),
            line(8, 6.0, 8, 9.6, 1.9, ink), circle(8, 12.0, 1.05, ink)]


def mark_curr():
    return [circle(8, 8, 7.5, rgba("#1a5fb4")), circle(8, 8, 6.5, vgradient(1, 15, "#4a90e2", "#1c64c8")),
            polygon([(6.2, 4.6), (11.6, 8), (6.2, 11.4)], WHITE)]


def stop_sign():
    return [regular_polygon(8, 8, 8.0, 8, 22.5, WHITE),
            regular_polygon(8, 8, 7.2, 8, 22.5, rgba("#a61b1b")),
            regular_polygon(8, 8, 6.2, 8, 22.5, vgradient(1, 15, "#e74c3c", "#c0392b")),
            line(4.6, 8, 11.4, 8, 2.2, WHITE)]


def result_picture():
    # A page with text lines, and a blue globe in front: open the submission's viewer.
    page = rgba("#6b7785")
    shapes = [polygon([(2, 0.5), (9.5, 0.5), (12.5, 3.5), (12.5, 15.5), (2, 15.5)], page),
              polygon([(2.9, 1.4), (9.1, 1.4), (11.6, 3.9), (11.6, 14.6), (2.9, 14.6)], WHITE),
              polygon([(9.1, 1.4), (9.1, 3.9), (11.6, 3.9)], rgba("#c9d1da"))]
    for y in (5.5, 7.5, 9.5):
        shapes.append(line(4.4, y, 9.8, y, 1.0, rgba("#9aa5b1")))
    shapes += [circle(11, 11.5, 4.5, rgba("#ffffff")), circle(11, 11.5, 3.9, vgradient(8, 15, "#4a90e2", "#1a5fb4")),
               ring(11, 11.5, 3.9, 0.8, rgba("#dbe9fb"), 0, 360)]
    shapes[-1] = ring(11, 11.5, 1.7, 0.7, rgba("#dbe9fb"), 0, 360)
    shapes += [line(7.4, 11.5, 14.6, 11.5, 0.7, rgba("#dbe9fb")), line(11, 7.9, 11, 15.1, 0.7, rgba("#dbe9fb"))]
    return shapes


def config_picture():
    # A gear: a toothed wheel with a hole.
    body = rgba("#5b6670")
    shapes = []
    for i in range(8):
        a = math.radians(i * 45)
        shapes.append(line(8 + 4.6 * math.cos(a), 8 + 4.6 * math.sin(a),
                           8 + 6.6 * math.cos(a), 8 + 6.6 * math.sin(a), 2.6, body))
    shapes += [circle(8, 8, 5.2, body), circle(8, 8, 4.3, vgradient(3, 13, "#8d99a6", "#5b6670")),
               circle(8, 8, 2.0, rgba("#ffffff"))]
    return shapes


def pages_stack(x, y, s):
    """Three stacked pages and an arrow into angle brackets: V2 pages become XML."""
    out = []
    for i, shade in enumerate(("#c7d6ea", "#e1eaf6", "#ffffff")):
        ox, oy = x + i * 3 * s, y + i * 3 * s
        out.append(rounded_rect(ox, oy, ox + 22 * s, oy + 28 * s, 1.5 * s, rgba("#0b3a75")))
        out.append(rounded_rect(ox + 1 * s, oy + 1 * s, ox + 21 * s, oy + 27 * s, 1.0 * s, rgba(shade)))
    px, py = x + 6 * s, y + 6 * s
    for k in range(5):
        out.append(line(px + 4 * s, py + (6 + 4 * k) * s, px + (17 if k % 2 else 14) * s, py + (6 + 4 * k) * s,
                        1.4 * s, rgba("#8ea6c4")))
    return out


def logo():
    # 96 x 101: a deep blue tile with the pages and the XML brackets, and the name.
    W, H = 96, 101
    shapes = [rounded_rect(0.5, 0.5, W - 0.5, H - 0.5, 12, rgba("#0b3a75")),
              rounded_rect(2, 2, W - 2, H - 2, 10.5, vgradient(0, H, "#2f7bd8", "#0d4591"))]
    shapes.append(rounded_rect(2, 2, W - 2, 34, 10.5, rgba("#ffffff", 28)))
    shapes += pages_stack(10, 9, 1.45)
    # XML brackets in a white badge, bottom right of the pages
    shapes += [circle(70, 50, 16.5, rgba("#0b3a75")), circle(70, 50, 15, rgba("#ffffff")),
               circle(70, 50, 13.2, vgradient(37, 63, "#ffb547", "#f08c00"))]
    shapes += text("</>", 58.5, 44.2, 1.95, 2.6, rgba("#ffffff"), advance=3.3)
    # the name
    shapes += text("DORVI", 12, 79.5, 2.35, 2.7, rgba("#ffffff"), advance=5.55)
    return render(W, H, shapes)


def about_logo1():
    # 120 x 72: the tile in small, the name with a rule under it, and the word GUIDE.
    W, H = 120, 72
    shapes = [rounded_rect(4, 10, 52, 62, 7, rgba("#0b3a75")),
              rounded_rect(5, 11, 51, 61, 6, vgradient(10, 62, "#2f7bd8", "#0d4591"))]
    shapes += pages_stack(11, 17, 0.95)
    shapes += text("DORVI", 58, 22, 1.85, 2.3, rgba("#0d4591"), advance=5.5)
    shapes += [line(58, 41, 113, 41, 1.6, rgba("#f08c00"))]
    # What the picture opens: the user's guide.
    shapes += text("GUIDE", 58, 47, 1.5, 1.8, rgba("#5b6670"), advance=4.6)
    return render(W, H, shapes)


def about_logo2():
    # 130 x 72: the XML badge, "XML v3", and the word SCHEMA.
    W, H = 130, 72
    shapes = [circle(34, 36, 27, rgba("#0b3a75")), circle(34, 36, 25, rgba("#ffffff")),
              circle(34, 36, 22.5, vgradient(13, 59, "#ffb547", "#f08c00"))]
    shapes += text("</>", 17, 27, 3.0, 3.6, rgba("#ffffff"), advance=3.3)
    shapes += text("XML", 68, 14, 2.0, 2.5, rgba("#0d4591"), advance=5.4)
    shapes += text("v3", 78, 31, 1.6, 2.0, rgba("#f08c00"), advance=4.6)
    # What the picture opens: the schema of dorvi.xml.
    shapes += text("SCHEMA", 68, 47, 1.5, 1.8, rgba("#5b6670"), advance=4.6)
    return render(W, H, shapes)


def app_icon():
    # 256 x 256: the logo's tile, pages and badge, without the name.
    S = 256 / 96.0
    shapes = [rounded_rect(8, 8, 248, 248, 40, rgba("#0b3a75")),
              rounded_rect(13, 13, 243, 243, 35, vgradient(0, 256, "#2f7bd8", "#0d4591")),
              rounded_rect(13, 13, 243, 100, 35, rgba("#ffffff", 28))]
    shapes += pages_stack(40, 40, 4.2)
    shapes += [circle(182, 172, 50, rgba("#0b3a75")), circle(182, 172, 45.5, rgba("#ffffff")),
               circle(182, 172, 40, vgradient(132, 212, "#ffb547", "#f08c00"))]
    shapes += text("</>", 146.5, 154, 5.9, 7.8, rgba("#ffffff"), advance=3.3)
    del S
    return render(256, 256, shapes, samples=3)


def chime(path):
    # Two bell-like notes (E6, then B6 over it) with soft attack and long decay.
    rate = 22050
    length = int(rate * 1.1)
    notes = [(0.00, 1318.5, 0.55), (0.16, 1975.5, 0.45)]
    frames = bytearray()
    for i in range(length):
        t = i / rate
        v = 0.0
        for start, freq, amp in notes:
            u = t - start
            if u < 0:
                continue
            env = min(1.0, u / 0.006) * math.exp(-u * 4.2)
            v += amp * env * (math.sin(2 * math.pi * freq * u) + 0.28 * math.sin(2 * math.pi * freq * 2.01 * u)
                              + 0.12 * math.sin(2 * math.pi * freq * 3.0 * u) * math.exp(-u * 6))
        fade = min(1.0, (length - i) / (0.05 * rate))
        frames += struct.pack("<h", int(max(-1.0, min(1.0, v * 0.55 * fade)) * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))
    print("wrote", os.path.relpath(path, ROOT))


def main():
    small = {"BMP_OK": mark_ok, "BMP_FAILED": mark_failed, "BMP_WARN": mark_warn, "BMP_CURR": mark_curr,
             "BMP_STOP": stop_sign, "BMP_RESULT": result_picture, "BMP_CONFIG": config_picture}
    for name, draw in small.items():
        write_png(os.path.join(HERE, name + ".png"), render(16, 16, draw()))
    write_png(os.path.join(HERE, "BMP_DORVI.png"), logo())
    write_png(os.path.join(HERE, "BMP_ABOUT1.png"), about_logo1())
    write_png(os.path.join(HERE, "BMP_ABOUT2.png"), about_logo2())
    desktop = os.path.join(ROOT, "data", "desktop")
    os.makedirs(desktop, exist_ok=True)
    write_png(os.path.join(desktop, "dorvi-converter.png"), app_icon())
    chime(os.path.join(HERE, "SND_DAVIVA.wav"))


if __name__ == "__main__":
    main()
