#!/usr/bin/env python3
"""Draws the suite's skin set: frame bitmaps for the skinned windows and
four-state button strips, 24-bit BMP files with magenta (255, 0, 255) as the
key colour.

    make_skins.py --set skins|skins1 --out <program folder>/<set>

"skins" serves UI types 0 and 2, "skins1" UI type 1. Each window's frame
bitmap is laid out for the frame rectangles that window cuts it into; the
English names ("_e") are the same pictures.
"""

import argparse
import functools
import os
import shutil
import struct
import subprocess
import sys

KEY = (255, 0, 255)

# Frame bitmaps: width, height and the frame lines (left column end b,
# right column start c, top band end d, bottom band start e) of each set.
FRAMES = {
    "skins": {
        "main": (224, 264, 110, 154, 74, 203),
        "chat": (234, 233, 82, 208, 74, 140),
        "userlist": (234, 223, 82, 208, 74, 182),
        "menubar": (224, 78, 10, 214, 10, 68),
    },
    "skins1": {
        "main": (406, 264, 150, 256, 31, 233),
        "chat": (234, 233, 82, 208, 74, 140),
        "userlist": (144, 223, 140, 140, 120, 190),
        "menubar": (184, 32, 10, 174, 10, 22),
    },
}

# A label that is drawn as a magnifying glass instead of letters.
MAGNIFIER = "<magnifier>"

# Button strips: file name, label, image width, height, accent (a toggled look).
TOOL = (88, 30)
BUTTONS = [
    ("file", "FILE", TOOL, False),
    ("rotate", "ROTATE", TOOL, False),
    ("preview_pause", "PAUSE", TOOL, False),
    ("preview_play", "PLAY", TOOL, True),
    ("capture0", "CAPTURE", TOOL, False),
    ("capture0_1", "CAPTURE", TOOL, True),
    ("capture1", "SNAP", TOOL, False),
    ("capture1_1", "SNAP", TOOL, True),
    ("capture2", "SAVE", TOOL, False),
    ("capture2_1", "SAVE", TOOL, True),
    ("pen", "PEN", TOOL, False),
    ("erase", "ERASE", TOOL, False),
    ("my_record_start", "REC", TOOL, False),
    ("my_record_stop", "STOP", TOOL, True),
    ("full_record_start", "REC ALL", TOOL, False),
    ("full_record_stop", "STOP ALL", TOOL, True),
    ("autofocus", "FOCUS", TOOL, False),
    ("login", "LOGIN", TOOL, False),
    ("logout", "LOGOUT", TOOL, True),
    ("devicecheck", "DEVICE", TOOL, False),
    ("showlist0", "LIST", (20, 64), False),
    ("showlist1", "LIST", (20, 64), True),
    ("showmenu0", "MENU", (48, 24), False),
    ("showmenu1", "MENU", (48, 24), True),
    ("min", "_", (20, 20), False),
    ("max", "[]", (20, 20), False),
    ("quit", "X", (20, 20), False),
    ("search", "SEARCH", (64, 24), False),
    ("call", "CALL", (64, 24), False),
    ("exitconference", "EXIT", (64, 24), True),
    ("font", "FONT", (28, 22), False),
    ("color", "COLOR", (34, 22), False),
]
# Buttons a set draws in another size or look: UI type 1 places its search
# box 31 pixels from the list's edge, right of the search button, so that
# button is a narrow magnifier there. UI type 0's user list places its
# caption buttons 15 pixels apart (the conference window 20). In UI types 0
# and 2 the leave picture is the tool bar's login button's in a meeting: the
# size of its login and logout pictures, which the button keeps.
SET_BUTTONS = {
    "skins": {
        "min": ("_", (15, 15)),
        "max": ("[]", (15, 15)),
        "quit": ("X", (15, 15)),
        "exitconference": ("EXIT", TOOL),
    },
    "skins1": {"search": (MAGNIFIER, (30, 24))},
}
# Strings whose English table keeps the Korean name.
NO_ENGLISH_NAME = {"min", "max", "quit"}

# The Korean table's pictures (the file without "_e") say what the button
# does in Korean; the others carry their English label in both.
KOREAN_LABELS = {
    "file": "파일",
    "rotate": "회전",
    "preview_pause": "일시정지",
    "preview_play": "재생",
    "capture0": "캡처",
    "capture0_1": "캡처",
    "capture1": "내 화면",
    "capture1_1": "내 화면",
    "capture2": "상대 화면",
    "capture2_1": "상대 화면",
    "pen": "그리기",
    "erase": "지우기",
    "my_record_start": "녹화",
    "my_record_stop": "녹화 중지",
    "full_record_start": "전체 녹화",
    "full_record_stop": "전체 중지",
    "autofocus": "초점",
    "login": "로그인",
    "logout": "로그아웃",
    "devicecheck": "장치 점검",
    "showlist0": "목록",
    "showlist1": "목록",
    "showmenu0": "메뉴",
    "showmenu1": "메뉴",
    "search": "검색",
    "call": "초대",
    "exitconference": "나가기",
    "font": "글꼴",
    "color": "색",
}
# Hangul is drawn at build time with the Nanum font through ImageMagick
# (both installed with the build's packages).
HANGUL_FONT = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"

# A 5 x 7 font: each glyph is seven rows of five bits, most significant bit left.
FONT = {
    "A": (0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11),
    "B": (0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E),
    "C": (0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E),
    "D": (0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E),
    "E": (0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F),
    "F": (0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10),
    "G": (0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F),
    "H": (0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11),
    "I": (0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E),
    "L": (0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F),
    "M": (0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11),
    "N": (0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11),
    "O": (0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E),
    "P": (0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10),
    "R": (0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11),
    "S": (0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E),
    "T": (0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04),
    "U": (0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E),
    "V": (0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04),
    "X": (0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11),
    "Y": (0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04),
    "_": (0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F),
    "[": (0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E),
    "]": (0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E),
    " ": (0, 0, 0, 0, 0, 0, 0),
}


def write_bmp(path, width, height, pixels):
    """pixels[y][x] = (r, g, b), y counted from the top."""
    row = (width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for r, g, b in pixels[y]:
            line += bytes((b, g, r))
        line += bytes(row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + data)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def frame(width, height, b, c, d, e):
    """A dark panel with a one-pixel outline and a lit inner line; a title
    band shaded top to bottom above row d and a footer below row e. Inside the
    edge pieces a pixel depends on one coordinate only, so the pieces tile."""
    outline = (96, 102, 118)
    light = (150, 158, 178)
    top, bottom_of_title = (78, 86, 108), (46, 50, 62)
    panel = (40, 43, 52)
    footer = (34, 36, 44)
    pixels = []
    for y in range(height):
        line = []
        for x in range(width):
            edge = min(x, y, width - 1 - x, height - 1 - y)
            if edge == 0:
                p = outline
            elif edge == 1:
                p = light
            elif y < d:
                p = mix(top, bottom_of_title, y / max(1, d - 1))
            elif y >= e:
                p = footer
            else:
                p = panel
            line.append(p)
        pixels.append(line)
    return pixels


def main_right_border(pixels):
    """The conference window's frame of the "skins" set is cut two ways: UI
    type 0 ends its right pieces at column 184, UI type 2 tiles columns 180
    to 200 across its top and bottom bands and ends at 224. The right border
    of type 0 is drawn only beside its body (rows 74 to 203), so that the
    caption and footer bands of type 2 show no repeated lines (its rows 74 to
    140 lie under the tool bar)."""
    outline, light = (96, 102, 118), (150, 158, 178)
    for y in range(74, 203):
        pixels[y][182] = light
        pixels[y][183] = outline


def menubar_type0_pieces(pixels):
    """The tool bar's frame of the "skins" set is cut two ways too: UI type 2
    takes the whole 224 x 78 picture (its bar is 78 high), UI type 0 ends its
    right pieces at column 184 and its bottom pieces at row 32. Type 0's right
    column and bottom band lie inside type 2's frame, which type 2 never
    draws from the picture, and are drawn there as a 184 x 32 frame draws
    them; its corners left and right of that band are type 2's edges."""
    small = frame(184, 32, 10, 174, 10, 22)
    for y in range(10, 32):
        for x in range(10, 184):
            pixels[y][x] = small[y][x]


def text_width(text):
    return len(text) * 6 - 1


def draw_magnifier(pixels, ox, width, height, shift, ink):
    """A ring of radius 5 with a handle down to the right, centred."""
    cx, cy = width // 2 - 2 + shift, height // 2 - 2 + shift
    for y in range(height):
        for x in range(width):
            d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
            on_ring = 4.0 <= d <= 5.6
            on_handle = 0 <= x - cx - 3 <= 5 and abs((x - cx) - (y - cy)) <= 1 and x - cx >= 4
            if (on_ring or on_handle) and 0 < x < width - 1 and 0 < y < height - 1:
                pixels[y][ox + x] = ink


@functools.lru_cache(maxsize=None)
def render_text(text, pointsize):
    """Grey levels (0 to 255) of the text in the Hangul font, as rows of
    values, trimmed to the ink; None when the font or ImageMagick is missing."""
    convert = shutil.which("convert")
    if convert is None or not os.path.exists(HANGUL_FONT):
        return None
    result = subprocess.run(
        [convert, "-font", HANGUL_FONT, "-pointsize", str(pointsize), "-background", "black", "-fill", "white",
         "label:" + text, "-trim", "+repage", "-depth", "8", "pgm:-"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    data = result.stdout
    if result.returncode != 0 or not data.startswith(b"P5"):
        return None
    fields, at = [], 2
    while len(fields) < 3:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(int(data[start:at]))
    width, height, _ = fields
    at += 1
    return [list(data[at + y * width:at + (y + 1) * width]) for y in range(height)]


def fitting_text(text, width, height):
    """The text drawn as large as fits the button (11 points at most)."""
    for pointsize in range(11, 6, -1):
        rows = render_text(text, pointsize)
        if rows is None:
            return None
        if len(rows[0]) <= width - 6 and len(rows) <= height - 4:
            return rows
    return rows


def draw_upright(pixels, ox, label, width, height, shift, ink):
    """The label's characters one under another, centred."""
    glyphs = []
    for ch in label:
        if ch.isascii():
            bits = FONT.get(ch, FONT[" "])
            glyphs.append([[255 if row & (0x10 >> gx) else 0 for gx in range(5)] for row in bits])
        else:
            glyphs.append(fitting_text(ch, width, width + 4))
    total = sum(len(g) for g in glyphs) + 2 * (len(glyphs) - 1)
    ty = (height - total) // 2 + shift
    for glyph in glyphs:
        tx = (width - len(glyph[0])) // 2 + shift
        for gy, row in enumerate(glyph):
            for gx, level in enumerate(row):
                x, y = tx + gx, ty + gy
                if level and 0 < x < width - 1 and 0 < y < height - 1:
                    pixels[y][ox + x] = mix(pixels[y][ox + x], ink, level / 255)
        ty += len(glyph) + 2


def button_strip(label, width, height, accent):
    """Four images: normal, hover, pressed, disabled; rounded corners in the key colour."""
    faces = {
        "normal": ((70, 96, 140) if accent else (62, 68, 84)),
        "hover": ((92, 124, 176) if accent else (84, 94, 118)),
        "pressed": ((44, 62, 96) if accent else (38, 42, 54)),
        "disabled": (70, 70, 74),
    }
    ink = {"normal": (240, 240, 240), "hover": (255, 255, 255), "pressed": (220, 220, 220), "disabled": (130, 130, 134)}
    rim = (150, 158, 178)
    radius = 4 if min(width, height) > 12 else 2
    pixels = [[KEY] * (width * 4) for _ in range(height)]
    for index, state in enumerate(("normal", "hover", "pressed", "disabled")):
        shift = 1 if state == "pressed" else 0
        ox = index * width
        for y in range(height):
            for x in range(width):
                # Outside the rounded corners stays key-coloured.
                cx = min(x, width - 1 - x)
                cy = min(y, height - 1 - y)
                if cx < radius and cy < radius:
                    dx, dy = radius - cx - 0.5, radius - cy - 0.5
                    if dx * dx + dy * dy > radius * radius:
                        continue
                border = cx == 0 or cy == 0
                shade = 1.0 - 0.25 * y / max(1, height - 1)
                face = tuple(int(v * shade) for v in faces[state])
                pixels[y][ox + x] = rim if border else face
        if label == MAGNIFIER:
            draw_magnifier(pixels, ox, width, height, shift, ink[state])
            continue
        if height > width:
            # A narrow upright button: the letters stand one under another.
            draw_upright(pixels, ox, label, width, height, shift, ink[state])
            continue
        if not label.isascii():
            text = fitting_text(label, width, height)
            tx = (width - len(text[0])) // 2 + shift
            ty = (height - len(text)) // 2 + shift
            for gy, row in enumerate(text):
                for gx, level in enumerate(row):
                    x, y = tx + gx, ty + gy
                    if level and 0 < x < width - 1 and 0 < y < height - 1:
                        pixels[y][ox + x] = mix(pixels[y][ox + x], ink[state], level / 255)
            continue
        tx = (width - text_width(label)) // 2 + shift
        ty = (height - 7) // 2 + shift
        for i, ch in enumerate(label):
            glyph = FONT.get(ch, FONT[" "])
            for gy, bits in enumerate(glyph):
                for gx in range(5):
                    if bits & (0x10 >> gx):
                        x, y = tx + i * 6 + gx, ty + gy
                        if 0 < x < width - 1 and 0 < y < height - 1:
                            pixels[y][ox + x] = ink[state]
    return width * 4, height, pixels


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--set", choices=sorted(FRAMES), required=True)
    parser.add_argument("--out", required=True, help="the skin folder to fill")
    args = parser.parse_args()

    for name, (width, height, b, c, d, e) in FRAMES[args.set].items():
        pixels = frame(width, height, b, c, d, e)
        if (args.set, name) == ("skins", "main"):
            main_right_border(pixels)
        if (args.set, name) == ("skins", "menubar"):
            menubar_type0_pieces(pixels)
        for suffix in ("", "_e"):
            write_bmp(os.path.join(args.out, "skin", name + suffix + ".bmp"), width, height, pixels)

    hangul = render_text(KOREAN_LABELS["file"], 11) is not None
    if not hangul:
        print("make_skins: no Nanum font or ImageMagick: the Korean buttons carry the English labels", file=sys.stderr)
    for name, label, (width, height), accent in BUTTONS:
        label, (width, height) = SET_BUTTONS.get(args.set, {}).get(name, (label, (width, height)))
        labels = {name: label} if name in NO_ENGLISH_NAME else {name + "_e": label, name: label}
        if hangul and name in KOREAN_LABELS and label != MAGNIFIER:
            labels[name] = KOREAN_LABELS[name]
        for file_name, text in labels.items():
            strip_width, strip_height, pixels = button_strip(text, width, height, accent)
            write_bmp(os.path.join(args.out, "buttons", file_name + ".bmp"), strip_width, strip_height, pixels)


if __name__ == "__main__":
    main()
