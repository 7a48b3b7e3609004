#!/usr/bin/env python3
"""Draws the course illustrations and the brand logo from vector shapes.

  app/assets/images/{emotion-thermometer,pause-steps,family-meeting,
                     weekly-rhythm,money-jars,screen-plan}.png
  app/assets/brand/logo-transparent.png

Each picture is written as an ImageMagick vector script (MVG) and rendered by
`convert`; labels use Noto Sans CJK TC. Only the standard library is needed.

Run from anywhere:  python3 tools/content/draw_images.py [NAME ...]
The PNGs are committed; the program never runs this script.
"""
import math
import pathlib
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
IMAGES = ROOT / "app" / "assets" / "images"
BRAND = ROOT / "app" / "assets" / "brand"

# The course palette: the seed colour, its deep green partner and warm neutrals.
SEED = "#C05F3C"
GREEN = "#31695F"
GOLD = "#C29338"
CREAM = "#FBF6EE"
PAPER = "#FFFDF9"
INK = "#3B3A36"
MUTED = "#7A746A"
PALE_GREEN = "#E9F5EE"
PEACH = "#F6E1D3"
SAND = "#EFE4D2"
SKIN = "#F2C9A5"

BOLD = "Noto-Sans-CJK-TC-Bold"
REGULAR = "Noto-Sans-CJK-TC"

W, H = 1200, 675  # 16:9; the lesson screen crops to its box, so keep a margin


def q(text: str) -> str:
    """Quotes text for MVG."""
    return "'" + text.replace("\\", "\\\\").replace("'", "\\'") + "'"


class Canvas:
    def __init__(self, width: int, height: int, background: str | None = CREAM):
        self.width, self.height = width, height
        self.opaque = background is not None
        self.ops = [f"viewbox 0 0 {width} {height}"]
        if background:
            self.rect(0, 0, width, height, 0, fill=background)

    def _shape(self, body: str, fill="none", stroke=None, width=0.0, cap=None, join="round", opacity=None):
        self.ops.append("push graphic-context")
        self.ops.append(f"fill {q(fill)}")
        self.ops.append(f"stroke {q(stroke)}" if stroke else "stroke none")
        if stroke:
            self.ops.append(f"stroke-width {width}")
            self.ops.append(f"stroke-linejoin {join}")
            if cap:
                self.ops.append(f"stroke-linecap {cap}")
        if opacity is not None:
            self.ops.append(f"fill-opacity {opacity}")
        self.ops.append(body)
        self.ops.append("pop graphic-context")

    def rect(self, x, y, w, h, r=0, **style):
        if r:
            self._shape(f"roundrectangle {x},{y} {x + w},{y + h} {r},{r}", **style)
        else:
            self._shape(f"rectangle {x},{y} {x + w},{y + h}", **style)

    def circle(self, cx, cy, r, **style):
        self._shape(f"circle {cx},{cy} {cx + r},{cy}", **style)

    def ellipse(self, cx, cy, rx, ry, **style):
        self._shape(f"ellipse {cx},{cy} {rx},{ry} 0,360", **style)

    def path(self, d: str, **style):
        self._shape(f"path {q(d)}", **style)

    def polygon(self, points, **style):
        self._shape("polygon " + " ".join(f"{x:.1f},{y:.1f}" for x, y in points), **style)

    def line(self, x1, y1, x2, y2, color, width, cap="round"):
        self._shape(f"line {x1},{y1} {x2},{y2}", stroke=color, width=width, cap=cap)

    def text(self, x, y, s, size, fill=INK, font=BOLD, anchor="middle"):
        """Text whose baseline sits at y."""
        self.ops += ["push graphic-context", f"font {q(font)}", f"font-size {size}", f"fill {q(fill)}",
                     "stroke none", f"text-anchor {anchor}", f"text {x},{y} {q(s)}", "pop graphic-context"]

    def ctext(self, x, y, s, size, **kw):
        """Text centred vertically on y (CJK glyphs sit about 0.36 em above the baseline centre)."""
        self.text(x, y + size * 0.36, s, size, **kw)

    def bubble(self, x, y, w, h, r, **style):
        """A rounded speech bubble whose tail points left from the middle of its left edge."""
        cy = y + h / 2
        self.path(f"M {x + r} {y} H {x + w - r} A {r} {r} 0 0 1 {x + w} {y + r} V {y + h - r} "
                  f"A {r} {r} 0 0 1 {x + w - r} {y + h} H {x + r} A {r} {r} 0 0 1 {x} {y + h - r} "
                  f"V {cy + 7} L {x - 20} {cy + 14} L {x} {cy - 5} V {y + r} A {r} {r} 0 0 1 {x + r} {y} Z", **style)

    def arrow(self, x1, y1, x2, y2, color, width=6, head=16):
        ang = math.atan2(y2 - y1, x2 - x1)
        bx, by = x2 - head * math.cos(ang), y2 - head * math.sin(ang)
        self.line(x1, y1, bx, by, color, width)
        left = (x2 - head * math.cos(ang - 0.5), y2 - head * math.sin(ang - 0.5))
        right = (x2 - head * math.cos(ang + 0.5), y2 - head * math.sin(ang + 0.5))
        self.polygon([(x2, y2), left, right], fill=color, stroke=color, width=3)

    def render(self, out: pathlib.Path):
        out.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory() as tmp:
            mvg = pathlib.Path(tmp) / "picture.mvg"
            mvg.write_text("\n".join(self.ops) + "\n", encoding="utf-8")
            # -strip keeps the files free of timestamps, so a re-run changes nothing.
            # Opaque flat pictures fit a 256-colour palette at a quarter of the size;
            # the logo keeps full alpha for its soft edges on any background.
            palette = ["+dither", "-colors", "256"] if self.opaque else []
            target = f"PNG8:{out}" if self.opaque else f"PNG32:{out}"
            subprocess.run(["convert", "-background", "none", f"mvg:{mvg}", *palette, "-strip",
                            "-define", "png:compression-level=9", target], check=True)
        print(f"wrote {out.relative_to(ROOT)}")


def title(c: Canvas, main: str, sub: str | None = None):
    c.rect(56, 44, 10, 44, 5, fill=SEED)
    c.text(82, 82, main, 40, fill=INK, anchor="start")
    if sub:
        c.text(82 + 42 * len(main) + 18, 80, sub, 26, fill=MUTED, font=REGULAR, anchor="start")


def person(c: Canvas, cx, base, height, shirt, hair=INK, skin=SKIN):
    """A seated figure seen from the front, chest up: head and rounded shoulders."""
    head = height * 0.22
    body_w = height * 0.62
    top = base - height * 0.55
    c.path(f"M {cx - body_w / 2} {base} L {cx - body_w / 2} {top + body_w * 0.35} "
           f"Q {cx - body_w / 2} {top} {cx} {top} Q {cx + body_w / 2} {top} {cx + body_w / 2} {top + body_w * 0.35} "
           f"L {cx + body_w / 2} {base} Z", fill=shirt)
    hy = top - head * 0.85
    c.circle(cx, hy, head, fill=skin)
    c.path(f"M {cx - head} {hy} A {head} {head} 0 0 1 {cx + head} {hy} "
           f"Q {cx + head * 0.2} {hy - head * 0.45} {cx - head} {hy} Z", fill=hair)
    c.circle(cx - head * 0.36, hy + head * 0.12, head * 0.09, fill=INK)
    c.circle(cx + head * 0.36, hy + head * 0.12, head * 0.09, fill=INK)
    c.path(f"M {cx - head * 0.3} {hy + head * 0.42} Q {cx} {hy + head * 0.65} {cx + head * 0.3} {hy + head * 0.42}",
           stroke=INK, width=max(2.5, head * 0.07), cap="round")


# ---------------------------------------------------------------------------


def emotion_thermometer():
    c = Canvas(W, H)
    title(c, "情緒溫度計", "溫度越高，話要越短")
    levels = [  # bottom to top
        (1, "平靜", "#7FB59E", "可以好好聊，多說幾句也沒關係", 560),
        (2, "有點煩", "#B5C27A", "說一兩句，先聽他說", 450),
        (3, "生氣", "#E2AE4C", "一句話就好", 330),
        (4, "很生氣", "#D9804F", "一個詞", 200),
        (5, "快爆發", "#C04B37", None, 0),
    ]
    tube_x, tube_w = 150, 64
    row_h, bottom = 88, 560
    top = bottom - row_h * 5
    bulb_x, bulb_y = tube_x + tube_w / 2, bottom + 44
    c.rect(tube_x - 10, top - 10, tube_w + 20, row_h * 5 + 40, (tube_w + 20) / 2, fill=PAPER, stroke="#D8CDBB", width=3)
    c.circle(bulb_x, bulb_y, 56, fill=PAPER, stroke="#D8CDBB", width=3)
    c.rect(tube_x - 8, bottom - 20, tube_w + 16, 30, 0, fill=PAPER)
    for i, (n, word, color, say, bubble_w) in enumerate(levels):
        y0 = bottom - row_h * (i + 1)
        cy = y0 + row_h / 2
        if n == 5:  # the top segment is rounded, the others square
            c.rect(tube_x, y0, tube_w, row_h, tube_w / 2, fill=color)
            c.rect(tube_x, y0 + tube_w / 2, tube_w, row_h - tube_w / 2 + 1, 0, fill=color)
        else:
            c.rect(tube_x, y0, tube_w, row_h + 1, 0, fill=color)
        if n > 1:
            c.line(tube_x + tube_w + 16, y0 + row_h, tube_x + tube_w + 32, y0 + row_h, "#D8CDBB", 3)
        c.circle(300, cy, 26, fill=color)
        c.ctext(300, cy, str(n), 30, fill="white")
        c.ctext(340, cy, word, 32, fill=INK, anchor="start")
        # What the adult says shrinks as the heat rises.
        if say:
            c.bubble(560, cy - 30, bubble_w, 60, 22, fill=PAPER, stroke=color, width=4)
            c.ctext(560 + bubble_w / 2, cy, say, 25, fill=INK, font=REGULAR)
        else:
            # At the top: no words, just being there.
            c.circle(582, cy, 26, fill=PEACH)
            for k in range(3):
                c.circle(570 + k * 12, cy, 4, fill=SEED)
            c.ctext(626, cy, "先別說，陪著他", 27, fill=SEED, anchor="start")
    c.circle(bulb_x, bulb_y, 44, fill=levels[0][2])
    c.rect(tube_x, bottom - 4, tube_w, 30, 0, fill=levels[0][2])
    c.text(560, 118, "大人的話", 24, fill=MUTED, anchor="start")
    c.render(IMAGES / "emotion-thermometer.png")


def pause_steps():
    c = Canvas(W, H)
    title(c, "暫停四步", "生氣的時候，先停十秒")
    steps = [
        ("停", "身體先停下", "閉嘴、鬆手", SEED),
        ("吸", "慢慢呼吸", "吸四拍，吐六拍", GREEN),
        ("說", "說出狀態", "「我需要一下」", GOLD),
        ("回", "回到原處", "平靜了再回來", "#5E7FA3"),
    ]
    card_w, gap, y = 236, 52, 170
    x0 = (W - (card_w * 4 + gap * 3)) / 2
    for i, (ch, cap, hint, color) in enumerate(steps):
        x = x0 + i * (card_w + gap)
        cx = x + card_w / 2
        c.rect(x, y, card_w, 400, 28, fill=PAPER, stroke="#E3D8C6", width=3)
        icy = y + 130
        if ch == "停":  # an octagon, as on a stop sign
            pts = [(cx + 88 * math.cos(math.radians(22.5 + 45 * k)), icy + 88 * math.sin(math.radians(22.5 + 45 * k)))
                   for k in range(8)]
            c.polygon(pts, fill=color)
        elif ch == "吸":  # a circle with breath lines beside it
            c.circle(cx + 16, icy, 72, fill=color)
            for dy in (-36, 0, 36):
                c.path(f"M {cx - 106} {icy + dy} q 11 -11 22 0 t 22 0", stroke=color, width=6, cap="round")
        elif ch == "說":  # a speech bubble
            c.rect(cx - 92, icy - 74, 184, 140, 40, fill=color)
            c.polygon([(cx - 40, icy + 60), (cx - 62, icy + 102), (cx - 6, icy + 64)], fill=color)
        else:  # a circle with an arrow that goes round and comes back
            c.circle(cx, icy, 68, fill=color)
            r, a0, a1 = 90, math.radians(-40), math.radians(215)
            sx, sy = cx + r * math.cos(a0), icy + r * math.sin(a0)
            ex, ey = cx + r * math.cos(a1), icy + r * math.sin(a1)
            c.path(f"M {sx:.1f} {sy:.1f} A {r} {r} 0 1 1 {ex:.1f} {ey:.1f}", stroke=color, width=9, cap="round")
            t = a1 + math.pi / 2  # direction of travel at the end
            tip = (ex + 16 * math.cos(t), ey + 16 * math.sin(t))
            c.polygon([tip, (ex + 13 * math.cos(t + 2.2), ey + 13 * math.sin(t + 2.2)),
                       (ex + 13 * math.cos(t - 2.2), ey + 13 * math.sin(t - 2.2))], fill=color, stroke=color, width=4)
        c.ctext(cx + (16 if ch == "吸" else 0), icy - 4, ch, 88 if ch != "回" else 76, fill="white")
        c.ctext(cx, y + 282, cap, 32, fill=INK)
        c.ctext(cx, y + 336, hint, 24, fill=MUTED, font=REGULAR)
        c.circle(x + 34, y + 34, 18, fill=color, opacity=0.18)
        c.ctext(x + 34, y + 34, str(i + 1), 22, fill=color)
        if i < 3:
            c.arrow(x + card_w + 8, icy, x + card_w + gap - 8, icy, "#BDAE96", width=5, head=14)
    c.ctext(W / 2, 622, "停住了就是進步；沒停住，事後修補也來得及", 26, fill=GREEN, font=REGULAR)
    c.render(IMAGES / "pause-steps.png")


def family_meeting():
    c = Canvas(W, H)
    title(c, "家庭會議", "全家圍坐，每個聲音都被聽見")
    # A warm wall and the family seated behind a round table.
    c.circle(420, 360, 232, fill=PEACH)
    person(c, 245, 470, 250, GREEN, hair="#4A3B30")
    person(c, 365, 470, 300, "#5E7FA3", hair=INK)
    person(c, 490, 470, 265, SEED, hair="#4A3B30")
    person(c, 600, 470, 205, GOLD, hair=INK)
    c.ellipse(420, 505, 330, 70, fill="#B98A5E")
    c.ellipse(420, 492, 330, 66, fill="#D9A877")
    c.rect(290, 540, 24, 110, 8, fill="#B98A5E")
    c.rect(526, 540, 24, 110, 8, fill="#B98A5E")
    # On the table: the agenda, a fruit plate and a timer.
    c.polygon([(220, 470), (330, 462), (340, 515), (226, 524)], fill=PAPER, stroke="#CDBFA8", width=2)
    c.text(280, 486, "議程", 18, fill=SEED)
    for k in range(3):
        c.line(240, 499 + k * 8, 326, 493 + k * 8, "#CDBFA8", 3)
    c.ellipse(440, 494, 70, 20, fill=PAPER, stroke="#CDBFA8", width=2)
    for fx, fy, col in ((412, 486, "#E06B4A"), (436, 482, "#F0B83C"), (458, 488, "#E06B4A"),
                        (426, 494, "#8DBA5A"), (452, 496, "#F0B83C")):
        c.circle(fx, fy, 11, fill=col)
    c.circle(560, 486, 22, fill=PAPER, stroke=GREEN, width=4)
    c.line(560, 486, 560, 472, GREEN, 4)
    c.line(560, 486, 570, 490, GREEN, 4)
    # The three rules of a first meeting.
    rules = [("短", "十五到二十分鐘"), ("輕", "只談一件開心小事"), ("甜", "一盤水果或點心")]
    for i, (k, text) in enumerate(rules):
        y = 180 + i * 130
        c.rect(800, y, 340, 100, 24, fill=PAPER, stroke="#E3D8C6", width=3)
        c.circle(856, y + 50, 32, fill=[SEED, GREEN, GOLD][i])
        c.ctext(856, y + 50, k, 34, fill="white")
        c.ctext(904, y + 50, text, 26, fill=INK, anchor="start")
    c.render(IMAGES / "family-meeting.png")


def weekly_rhythm():
    c = Canvas(W, H)
    title(c, "一週的節奏", "睡眠與早晨流程")
    days = ["一", "二", "三", "四", "五", "六", "日"]
    hours = [7.0, 6.5, 5.5, 5.0, 6.5, 8.0, 5.5]
    x0, col, base, scale = 220, 110, 380, 26
    c.rect(56, 112, W - 112, 318, 24, fill=PAPER, stroke="#E3D8C6", width=3)
    enough = base - 7 * scale
    for k in range(0, 730, 24):  # dashed 7-hour line
        c.line(x0 - 56 + k, enough, x0 - 56 + k + 12, enough, "#BDAE96", 3)
    c.text(x0 - 66, enough + 8, "7 小時", 20, fill=MUTED, font=REGULAR, anchor="end")
    for i, (d, h) in enumerate(zip(days, hours)):
        cx = x0 + i * col
        color = GREEN if h >= 7 else (GOLD if h >= 6 else SEED)
        top = base - h * scale
        c.rect(cx - 26, top, 52, base - top, 14, fill=color)
        c.path(f"M {cx + 6} {top - 36} a 14 14 0 1 0 10 20 a 11 11 0 1 1 -10 -20 Z", fill=color)
        c.ctext(cx, base + 24, "週" + d, 22, fill=INK)
    legend = [(GREEN, "睡得好"), (GOLD, "有點少"), (SEED, "睡得少")]
    for i, (col_, label) in enumerate(legend):
        ly = 180 + i * 52
        c.circle(960, ly, 12, fill=col_)
        c.ctext(984, ly, label, 22, fill=INK, font=REGULAR, anchor="start")
    c.ctext(948, 180 + 3 * 52 + 6, "最累的日子：", 22, fill=SEED, anchor="start")
    c.ctext(948, 180 + 3 * 52 + 40, "提早上床、降低要求", 20, fill=SEED, font=REGULAR, anchor="start")
    # Morning routine strip.
    c.text(68, 490, "早晨流程", 28, fill=INK, anchor="start")
    steps = [("6:50", "起床"), ("7:00", "刷牙換衣"), ("7:15", "吃早餐"), ("7:40", "穿鞋出門")]
    sw, sgap = 236, 40
    sx = (W - (sw * 4 + sgap * 3)) / 2
    for i, (t, s) in enumerate(steps):
        x = sx + i * (sw + sgap)
        c.rect(x, 510, sw, 110, 22, fill=PAPER, stroke="#E3D8C6", width=3)
        c.circle(x + 46, 565, 24, fill=PALE_GREEN, stroke=GREEN, width=3)
        c.path(f"M {x + 35} {566} l 8 9 l 15 -18", stroke=GREEN, width=5, cap="round")
        c.text(x + 86, 556, t, 20, fill=MUTED, font=REGULAR, anchor="start")
        c.text(x + 86, 592, s, 28, fill=INK, anchor="start")
        if i < 3:
            c.arrow(x + sw + 8, 565, x + sw + sgap - 8, 565, "#BDAE96", width=5, head=13)
    c.render(IMAGES / "weekly-rhythm.png")


def money_jars():
    c = Canvas(W, H)
    title(c, "三個存錢罐", "花、存、給")
    jars = [
        ("花", "這週可以用", "一半", SEED, 0.5),
        ("存", "為目標慢慢存", "四成", GREEN, 0.4),
        ("給", "留給別人", "一成", GOLD, 0.12),
    ]
    jw, jh, gap, top = 250, 330, 110, 170
    x0 = (W - (jw * 3 + gap * 2)) / 2
    for i, (ch, cap, share, color, fill) in enumerate(jars):
        x = x0 + i * (jw + gap)
        cx = x + jw / 2
        bottom = top + jh
        # Coins first, so the glass shows them through a light tint.
        level = bottom - 22 - (jh - 70) * fill
        rows = int((bottom - 22 - level) / 22)
        for r in range(max(rows, 1)):
            cy = bottom - 34 - r * 22
            for k in range(4 if r % 2 == 0 else 3):
                off = (k - (1.5 if r % 2 == 0 else 1)) * 52
                c.ellipse(cx + off, cy, 24, 11, fill="#E2B54E", stroke="#B98A2E", width=2)
        c.rect(x, top + 40, jw, jh - 40, 40, fill="#DDEFEA", stroke="#9CB9B1", width=5, opacity=0.3)
        c.rect(x + 24, top + 12, jw - 48, 40, 12, fill=color)
        c.rect(x + 34, top + 70, 16, jh - 120, 8, fill="white", opacity=0.55)
        # Label tag on the glass.
        c.circle(cx, top + 145, 54, fill=PAPER, stroke=color, width=6)
        c.ctext(cx, top + 145, ch, 60, fill=color)
        c.ctext(cx, bottom + 48, cap, 30, fill=INK)
        c.rect(cx - 48, bottom + 78, 96, 40, 20, fill=color, opacity=0.15)
        c.ctext(cx, bottom + 98, share, 22, fill=color)
        if ch == "存":  # the goal the savings are for
            c.line(x + jw - 10, top + 24, x + jw - 10, top - 40, INK, 4)
            c.polygon([(x + jw - 8, top - 40), (x + jw + 50, top - 26), (x + jw - 8, top - 12)], fill=SEED)
            c.text(x + jw + 58, top - 18, "目標", 22, fill=SEED, anchor="start")
        if ch == "給":
            hx, hy = x + jw + 8, top + 8
            c.path(f"M {hx} {hy + 14} c -18 -20 -40 0 -20 18 l 20 18 l 20 -18 c 20 -18 -2 -38 -20 -18 Z", fill=SEED)
    c.render(IMAGES / "money-jars.png")


def screen_plan():
    c = Canvas(W, H)
    title(c, "我們家的屏幕約定", "四個問題，一起談")
    # The phones' docking basket: where every screen rests at meal and bed times.
    bx, by = 70, 150
    c.rect(bx, by, 300, 470, 28, fill=PAPER, stroke="#E3D8C6", width=3)
    for i, (px, tilt) in enumerate(((150, -8), (210, 4), (268, -3))):
        c.ops.append("push graphic-context")
        c.ops.append(f"translate {px},{by + 250}")
        c.ops.append(f"rotate {tilt}")
        c.rect(-32, -110, 64, 130, 12, fill=[INK, "#5E7FA3", GREEN][i])
        c.rect(-26, -102, 52, 104, 6, fill="#E8EEF2")
        c.ops.append("pop graphic-context")
    c.path(f"M {bx + 40} {by + 250} L {bx + 260} {by + 250} L {bx + 236} {by + 380} L {bx + 64} {by + 380} Z", fill="#C99A62")
    for k in range(4):
        yy = by + 276 + k * 26
        c.line(bx + 48 + k * 4, yy, bx + 252 - k * 4, yy, "#A87A45", 4)
    c.ctext(bx + 150, by + 60, "手機停靠站", 30, fill=INK)
    c.ctext(bx + 150, by + 100, "吃飯、睡前放這裡", 22, fill=MUTED, font=REGULAR)
    c.ctext(bx + 150, by + 428, "大人也一樣", 24, fill=SEED)
    cards = [
        ("什麼時候", "作業完成後", "晚飯前一小時內", SEED, "clock"),
        ("在哪裡", "客廳可以", "飯桌和臥室不用", GREEN, "house"),
        ("做什麼", "學習、視訊", "約好的節目", GOLD, "play"),
        ("怎麼收", "提前五分鐘提醒", "自己放回停靠站", "#5E7FA3", "check"),
    ]
    cw, ch_, gx, gy = 350, 220, 30, 30
    for i, (head, l1, l2, color, icon) in enumerate(cards):
        x = 400 + (i % 2) * (cw + gx)
        y = 150 + (i // 2) * (ch_ + gy)
        c.rect(x, y, cw, ch_, 24, fill=PAPER, stroke="#E3D8C6", width=3)
        ix, iy = x + 66, y + 62
        c.circle(ix, iy, 34, fill=color, opacity=0.16)
        if icon == "clock":
            c.circle(ix, iy, 20, stroke=color, width=5)
            c.line(ix, iy, ix, iy - 12, color, 5)
            c.line(ix, iy, ix + 9, iy + 5, color, 5)
        elif icon == "house":
            c.polygon([(ix - 22, iy - 2), (ix, iy - 22), (ix + 22, iy - 2)], fill=color)
            c.rect(ix - 16, iy - 4, 32, 24, 3, fill=color)
        elif icon == "play":
            c.polygon([(ix - 10, iy - 17), (ix + 18, iy), (ix - 10, iy + 17)], fill=color)
        else:
            c.path(f"M {ix - 16} {iy + 1} l 11 12 l 22 -26", stroke=color, width=7, cap="round")
        c.ctext(x + 116, y + 62, head, 32, fill=INK, anchor="start")
        c.ctext(x + 40, y + 132, l1, 26, fill=INK, font=REGULAR, anchor="start")
        c.ctext(x + 40, y + 176, l2, 26, fill=MUTED, font=REGULAR, anchor="start")
    c.render(IMAGES / "screen-plan.png")


def bezier(p0, p1, p2, p3, t):
    """Point and tangent angle of a cubic Bézier curve at t."""
    u = 1 - t
    x = u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0]
    y = u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]
    dx = 3 * u * u * (p1[0] - p0[0]) + 6 * u * t * (p2[0] - p1[0]) + 3 * t * t * (p3[0] - p2[0])
    dy = 3 * u * u * (p1[1] - p0[1]) + 6 * u * t * (p2[1] - p1[1]) + 3 * t * t * (p3[1] - p2[1])
    return x, y, math.atan2(dy, dx)


def logo():
    """The mark of 澄禾: a ripe rice stalk rising out of clear water, inside a ring."""
    c = Canvas(512, 512, background=None)
    cx, cy, r = 256, 256, 226
    # Clear water fills the lower part of the ring; its surface is a gentle wave.
    wy = 352
    dx = math.sqrt(r * r - (wy - cy) ** 2)
    x0, x1 = cx - dx, cx + dx
    seg = (x1 - x0) / 8
    waves = " ".join(f"q {seg / 2:.2f} {-18 if i % 2 == 0 else 18} {seg:.2f} 0" for i in range(8))
    c.path(f"M {x0:.2f} {wy} {waves} A {r} {r} 0 0 1 {x0:.2f} {wy} Z", fill=GREEN)
    ripple = " ".join(f"q {26} {-12 if i % 2 == 0 else 12} {52} 0" for i in range(6))
    c.path(f"M {cx - 156} 414 {ripple}", stroke=CREAM, width=10, cap="round")
    # Leaves.
    c.path("M 240 318 C 200 292 150 250 126 178 C 186 204 226 250 240 318 Z", fill=GREEN)
    c.path("M 244 342 C 270 306 312 292 352 300 C 318 326 282 344 244 342 Z", fill=GREEN)
    # Stem and the drooping ear, each grain a separate kernel along the ear.
    stem = ((242, 356), (236, 282), (244, 196), (290, 146))
    ear = ((290, 146), (330, 104), (396, 106), (402, 214))
    c.path("M {} {} C {} {} {} {} {} {}".format(*[v for p in stem for v in p]), stroke=SEED, width=20, cap="round")
    c.path("M {} {} C {} {} {} {} {} {}".format(*[v for p in ear for v in p]), stroke=SEED, width=10, cap="round")
    for i, t in enumerate((0.10, 0.22, 0.34, 0.46, 0.58, 0.70, 0.82)):
        x, y, ang = bezier(*ear, t)
        side = 1 if i % 2 == 0 else -1
        nx, ny = -math.sin(ang) * side, math.cos(ang) * side
        c.ops += ["push graphic-context", f"translate {x + nx * 13:.1f},{y + ny * 13:.1f}",
                  f"rotate {math.degrees(ang) + side * 30:.1f}"]
        c.ellipse(0, 0, 25, 13, fill=SEED)
        c.ops.append("pop graphic-context")
    x, y, ang = bezier(*ear, 1.0)
    c.ops += ["push graphic-context", f"translate {x:.1f},{y + 10:.1f}", f"rotate {math.degrees(ang):.1f}"]
    c.ellipse(0, 0, 24, 14, fill=SEED)
    c.ops.append("pop graphic-context")
    c.circle(cx, cy, r, stroke=GREEN, width=22)
    c.render(BRAND / "logo-transparent.png")


PICTURES = {
    "emotion-thermometer": emotion_thermometer,
    "pause-steps": pause_steps,
    "family-meeting": family_meeting,
    "weekly-rhythm": weekly_rhythm,
    "money-jars": money_jars,
    "screen-plan": screen_plan,
    "logo": logo,
}


def main(argv) -> int:
    names = argv[1:] or list(PICTURES)
    unknown = [n for n in names if n not in PICTURES]
    if unknown:
        print(f"unknown picture: {', '.join(unknown)}; known: {', '.join(PICTURES)}", file=sys.stderr)
        return 2
    for n in names:
        PICTURES[n]()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
