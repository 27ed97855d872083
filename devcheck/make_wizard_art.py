#!/usr/bin/env python3
"""Draws the device test wizard's own pictures and test sound.

    make_wizard_art.py --out <folder>

Writes the skin pictures as PNG files (named by their resource number,
"png206.png" ...), the slider's channel and thumb as 24-bit BMP files and the
test sound "testsound.wav" (8000 Hz, 16-bit, mono, 48682 data bytes). The
resource script of the wizard embeds them. Each picture is drawn at the size
the wizard's layout items give it; button strips hold four states side by
side: normal, hover, pressed, disabled.
"""

import argparse
import math
import os
import struct
import zlib

WINDOW = (624, 573)
DIALOG = (244, 245, 247)
PANEL = (255, 255, 255)
BORDER = (200, 208, 222)
DARK = (47, 75, 125)
LIGHT = (113, 143, 202)
MAGENTA = (255, 0, 255)


class Canvas:
    """An RGBA picture with a few drawing operations, pixel exact."""

    def __init__(self, width, height, colour=(0, 0, 0, 0)):
        self.width = width
        self.height = height
        self.pixels = [list(rgba(colour)) for _ in range(width * height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y * self.width + x] = list(rgba(colour))

    def rect(self, left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, self.height)):
            for x in range(max(left, 0), min(right, self.width)):
                self.pixels[y * self.width + x] = list(rgba(colour))

    def frame(self, left, top, right, bottom, colour):
        self.rect(left, top, right, top + 1, colour)
        self.rect(left, bottom - 1, right, bottom, colour)
        self.rect(left, top, left + 1, bottom, colour)
        self.rect(right - 1, top, right, bottom, colour)

    def round_rect(self, left, top, right, bottom, radius, colour, outline=None):
        for y in range(top, bottom):
            for x in range(left, right):
                dx = max(left + radius - x - 0.5, 0, x + 0.5 - (right - radius))
                dy = max(top + radius - y - 0.5, 0, y + 0.5 - (bottom - radius))
                distance = math.hypot(dx, dy)
                if distance <= radius:
                    edge = outline is not None and distance > radius - 1.2
                    edge = edge or (outline is not None and (x in (left, right - 1) or y in (top, bottom - 1))
                                    and distance <= radius)
                    self.put(x, y, outline if edge else colour)

    def gradient(self, left, top, right, bottom, first, last):
        for y in range(top, bottom):
            t = (y - top) / max(bottom - top - 1, 1)
            colour = tuple(round(a + (b - a) * t) for a, b in zip(first, last))
            self.rect(left, y, right, y + 1, colour)

    def disc(self, cx, cy, radius, colour):
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= radius:
                    self.put(x, y, colour)

    def ring(self, cx, cy, radius, width, colour, start=0.0, end=360.0):
        for y in range(int(cy - radius) - 1, int(cy + radius) + 2):
            for x in range(int(cx - radius) - 1, int(cx + radius) + 2):
                d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
                angle = math.degrees(math.atan2(cy - (y + 0.5), x + 0.5 - cx)) % 360
                inside = start <= angle <= end if start <= end else (angle >= start or angle <= end)
                if radius - width <= d <= radius and inside:
                    self.put(x, y, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        length = max(math.hypot(x1 - x0, y1 - y0), 1e-6)
        for y in range(int(min(y0, y1) - width) - 1, int(max(y0, y1) + width) + 2):
            for x in range(int(min(x0, x1) - width) - 1, int(max(x0, x1) + width) + 2):
                px, py = x + 0.5, y + 0.5
                t = max(0.0, min(1.0, ((px - x0) * (x1 - x0) + (py - y0) * (y1 - y0)) / (length * length)))
                if math.hypot(px - (x0 + t * (x1 - x0)), py - (y0 + t * (y1 - y0))) <= width / 2:
                    self.put(x, y, colour)

    def polygon(self, points, colour):
        ys = [p[1] for p in points]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            cy = y + 0.5
            crossings = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= cy < by) or (by <= cy < ay):
                    crossings.append(ax + (cy - ay) * (bx - ax) / (by - ay))
            crossings.sort()
            for a, b in zip(crossings[0::2], crossings[1::2]):
                for x in range(int(math.ceil(a - 0.5)), int(math.floor(b - 0.5)) + 1):
                    self.put(x, y, colour)

    def paste(self, other, left, top):
        for y in range(other.height):
            for x in range(other.width):
                colour = other.pixels[y * other.width + x]
                if colour[3]:
                    self.put(left + x, top + y, colour)

    def write_png(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                rows.extend(self.pixels[y * self.width + x])

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", header))
            out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
            out.write(chunk(b"IEND", b""))

    def write_bmp(self, path):
        row = (self.width * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.height - 1, -1, -1):
            line = bytearray()
            for x in range(self.width):
                r, g, b, _ = self.pixels[y * self.width + x]
                line.extend((b, g, r))
            line.extend(b"\0" * (row - len(line)))
            data.extend(line)
        with open(path, "wb") as out:
            out.write(b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54))
            out.write(struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(data), 2835, 2835, 0, 0))
            out.write(data)


def rgba(colour):
    return tuple(colour) if len(colour) == 4 else tuple(colour) + (255,)


def shade(colour, amount):
    """Lighter (amount > 0) or darker (amount < 0) by a fraction."""
    if amount >= 0:
        return tuple(round(c + (255 - c) * amount) for c in colour[:3])
    return tuple(round(c * (1 + amount)) for c in colour[:3])


def grey(colour):
    level = round(sum(colour[:3]) / 3)
    return (level, level, level)


# --- Pictures ----------------------------------------------------------------

def background():
    width, height = WINDOW
    c = Canvas(width, height, DIALOG)
    c.gradient(0, 0, width, 40, (255, 255, 255), (222, 230, 244))
    c.rect(0, 40, width, 41, BORDER)
    c.gradient(0, 44, width, 79, (235, 241, 255), (214, 225, 247))
    c.rect(15, 79, 609, 525, PANEL)
    c.frame(14, 78, 610, 526, BORDER)
    c.rect(306, 92, 307, 512, BORDER)
    c.frame(0, 0, width, height, DARK)
    return c


def strip(width, height, draw):
    """Four states side by side; draw(canvas, left, state) paints one."""
    c = Canvas(width * 4, height, PANEL)
    for state in range(4):
        draw(c, state * width, state)
    return c


def button_face(colour):
    """A light face (texts are drawn over it in the window text colour)."""
    def draw(c, left, state):
        face = [colour, shade(colour, 0.5), shade(colour, -0.12), grey(shade(colour, 0.3))][state]
        w = c.width // 4
        c.round_rect(left, 0, left + w, c.height, 5, face, shade(face, -0.35))
        c.rect(left + 3, 2, left + w - 3, c.height // 2, shade(face, 0.3))
    return draw


def close_strip():
    def draw(c, left, state):
        face = [(205, 92, 92), (230, 120, 120), (170, 60, 60), (190, 190, 190)][state]
        c.round_rect(left, 0, left + 14, 14, 3, face)
        c.line(left + 4, 4, left + 10, 10, 1.6, (255, 255, 255))
        c.line(left + 10, 4, left + 4, 10, 1.6, (255, 255, 255))
    return strip(14, 14, draw)


def speaker_shape(c, cx, cy, size, colour):
    s = size / 64.0
    c.polygon([(cx - 20 * s, cy - 8 * s), (cx - 8 * s, cy - 8 * s), (cx + 6 * s, cy - 20 * s),
               (cx + 6 * s, cy + 20 * s), (cx - 8 * s, cy + 8 * s), (cx - 20 * s, cy + 8 * s)], colour)
    c.ring(cx + 6 * s, cy, 16 * s, 3 * s, colour, 300, 60)
    c.ring(cx + 6 * s, cy, 25 * s, 3 * s, colour, 305, 55)


def microphone_shape(c, cx, cy, size, colour):
    s = size / 64.0
    c.round_rect(int(cx - 8 * s), int(cy - 22 * s), int(cx + 8 * s), int(cy + 6 * s), int(8 * s), colour)
    c.ring(cx, cy - 2 * s, 14 * s, 3 * s, colour, 180, 360)
    c.rect(int(cx - 1.5 * s), int(cy + 12 * s), int(cx + 1.5 * s), int(cy + 20 * s), colour)
    c.rect(int(cx - 9 * s), int(cy + 19 * s), int(cx + 9 * s), int(cy + 22 * s), colour)


def camera_shape(c, cx, cy, size, colour):
    s = size / 64.0
    c.round_rect(int(cx - 22 * s), int(cy - 12 * s), int(cx + 10 * s), int(cy + 12 * s), int(4 * s), colour)
    c.polygon([(cx + 10 * s, cy - 4 * s), (cx + 22 * s, cy - 12 * s), (cx + 22 * s, cy + 12 * s),
               (cx + 10 * s, cy + 4 * s)], colour)
    c.disc(cx - 6 * s, cy, 6 * s, PANEL)


def tab(shape, current):
    """A step tab of the left column: four states of 71 x 145, opaque."""
    def draw(c, left, state):
        base = (26, 76, 175) if current else (150, 168, 200)
        face = [base, shade(base, 0.2), shade(base, -0.15), grey(base)][state]
        c.rect(left, 0, left + 71, 145, PANEL)
        c.round_rect(left, 0, left + 71, 145, 8, shade(face, 0.85), face)
        shape(c, left + 35, 64, 52, face)
    return strip(71, 145, draw)


def icon_strip(shape, colour):
    def draw(c, left, state):
        face = [colour, shade(colour, 0.25), shade(colour, -0.2), grey(colour)][state]
        c.round_rect(left + 2, 2, left + 62, 62, 10, shade(face, 0.85), face)
        shape(c, left + 32, 32, 56, face)
    return strip(64, 64, draw)


def result_picture(good):
    c = Canvas(64, 64, PANEL)
    colour = (46, 160, 67) if good else (200, 56, 56)
    c.disc(32, 32, 28, colour)
    if good:
        c.line(19, 33, 28, 43, 6, PANEL)
        c.line(28, 43, 46, 22, 6, PANEL)
    else:
        c.line(21, 21, 43, 43, 6, PANEL)
        c.line(43, 21, 21, 43, 6, PANEL)
    return c


def single_icon(shape, size, colour):
    c = Canvas(size, size, PANEL)
    c.round_rect(0, 0, size, size, size // 6, shade(colour, 0.85), colour)
    shape(c, size / 2, size / 2, size * 0.85, colour)
    return c


def check_mark():
    c = Canvas(20, 19, (0, 0, 0, 0))
    c.disc(10, 9.5, 9.5, (46, 160, 67))
    c.line(5, 10, 9, 14, 2.6, PANEL)
    c.line(9, 14, 15, 6, 2.6, PANEL)
    return c


def meter_frame():
    """The level meter's frame: three parts of 10 x 21 (left, middle, right)."""
    c = Canvas(30, 21, PANEL)
    c.rect(0, 0, 30, 21, (232, 236, 244))
    c.rect(0, 0, 30, 1, (140, 152, 176))
    c.rect(0, 20, 30, 21, (140, 152, 176))
    c.rect(0, 0, 1, 21, (140, 152, 176))
    c.rect(29, 0, 30, 21, (140, 152, 176))
    return c


def plain(size, colour):
    c = Canvas(size, size, PANEL)
    c.disc(size / 2, size / 2, size / 2 - 1, colour)
    return c


def slider_channel():
    """Three parts of 8 x 25: the channel's start, middle and end."""
    c = Canvas(24, 25, PANEL)
    c.round_rect(1, 10, 23, 15, 2, (196, 206, 224), (140, 152, 176))
    c.rect(8, 10, 16, 11, (140, 152, 176))
    c.rect(8, 11, 16, 14, (196, 206, 224))
    c.rect(8, 14, 16, 15, (140, 152, 176))
    return c


def slider_thumb():
    """11 x 13: the wizard's sliders have a thumb length of 13."""
    c = Canvas(11, 13, PANEL)
    c.round_rect(0, 0, 11, 13, 3, (26, 76, 175), (16, 48, 112))
    c.rect(3, 4, 8, 5, (235, 241, 255))
    c.rect(3, 8, 8, 9, (235, 241, 255))
    return c


def pictures():
    """Resource number -> picture, as the wizard's picture table lists them."""
    wide = strip(130, 27, button_face((196, 214, 246)))
    return {
        206: background(),
        208: close_strip(),
        209: strip(94, 27, button_face((196, 214, 246))),
        212: tab(speaker_shape, False),
        213: tab(speaker_shape, True),
        210: tab(microphone_shape, False),
        211: tab(microphone_shape, True),
        214: tab(camera_shape, False),
        215: tab(camera_shape, True),
        216: strip(104, 23, button_face((206, 222, 248))),
        221: wide,
        217: icon_strip(speaker_shape, (26, 76, 175)),
        218: strip(80, 25, button_face((222, 226, 234))),
        220: result_picture(True),
        222: result_picture(False),
        223: plain(16, (46, 160, 67)),
        224: plain(16, (200, 56, 56)),
        225: single_icon(microphone_shape, 64, (26, 76, 175)),
        226: single_icon(speaker_shape, 32, (26, 76, 175)),
        227: single_icon(microphone_shape, 32, (26, 76, 175)),
        148: meter_frame(),
        149: plain(16, (104, 155, 244)),
        150: check_mark(),
    }


# --- Test sound ----------------------------------------------------------------

RATE = 8000
DATA_BYTES = 48682


def test_sound():
    """A two-note chime, 625 Hz then 875 Hz, repeated for about three seconds."""
    samples = []
    count = DATA_BYTES // 2
    period = RATE // 2
    for n in range(count):
        t = n % period
        if t < 1600:
            freq, start = 625, 0
        elif t < 3200:
            freq, start = 875, 1600
        else:
            samples.append(0)
            continue
        k = t - start
        ramp = min(1.0, k / 80.0, (1600 - k) / 80.0)
        samples.append(round(12000 * ramp * math.sin(2 * math.pi * freq * n / RATE)))
    data = struct.pack("<%dh" % count, *samples)
    fmt = struct.pack("<HHIIHH", 1, 1, RATE, RATE * 2, 2, 16)
    riff = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(riff)) + riff


def toolbox_bitmap():
    """The class's 16 x 16 tool box picture, four bits a pixel: a camera
    body with its lens, blue on white."""
    palette = [(255, 255, 255), (175, 76, 26), (244, 155, 104), (0, 0, 0)] + [(0, 0, 0)] * 12
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            index = 0
            if 4 <= y <= 12 and 1 <= x <= 14:
                index = 1
            if (x - 8) ** 2 + (y - 8) ** 2 <= 9:
                index = 2
            if (x - 8) ** 2 + (y - 8) ** 2 <= 1:
                index = 3
            row.append(index)
        rows.append(row)
    data = b""
    for row in reversed(rows):
        data += bytes((row[i] << 4) | row[i + 1] for i in range(0, 16, 2))
    colours = b"".join(bytes((b, g, r, 0)) for (b, g, r) in palette)
    offset = 14 + 40 + len(colours)
    header = struct.pack("<IiiHHIIiiII", 40, 16, 16, 1, 4, 0, len(data), 2835, 2835, 16, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + colours + data


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for number, picture in pictures().items():
        picture.write_png(os.path.join(args.out, "png%d.png" % number))
    slider_channel().write_bmp(os.path.join(args.out, "slider_channel.bmp"))
    slider_thumb().write_bmp(os.path.join(args.out, "slider_thumb.bmp"))
    with open(os.path.join(args.out, "testsound.wav"), "wb") as out:
        out.write(test_sound())
    with open(os.path.join(args.out, "toolbox.bmp"), "wb") as out:
        out.write(toolbox_bitmap())


if __name__ == "__main__":
    main()
