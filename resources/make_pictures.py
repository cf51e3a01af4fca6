#!/usr/bin/env python3
"""Draws the launcher's pictures: the header banner, the twelve map thumbnails
and the program icon. Run it from anywhere; it writes next to itself.

    python3 make_pictures.py

Needs Pillow. The drawing is seeded, so a rerun gives the same pictures.
"""

import math
import random
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = Path(__file__).resolve().parent
JPEG_OPTIONS = dict(quality=85, optimize=True, progressive=False, subsampling="4:2:0")


def font(size, bold=True):
    names = ["DejaVuSans-Bold.ttf", "LiberationSans-Bold.ttf"] if bold else \
            ["DejaVuSans.ttf", "LiberationSans-Regular.ttf"]
    for name in names:
        try:
            return ImageFont.truetype(name, size)
        except OSError:
            pass
    return ImageFont.load_default()


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(size, top, bottom):
    w, h = size
    img = Image.new("RGB", size)
    draw = ImageDraw.Draw(img)
    for y in range(h):
        draw.line([(0, y), (w, y)], fill=lerp(top, bottom, y / max(1, h - 1)))
    return img


def outlined_text(draw, xy, text, fnt, fill, outline=(0, 0, 0), anchor="la"):
    x, y = xy
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            if dx or dy:
                draw.text((x + dx, y + dy), text, font=fnt, fill=outline, anchor=anchor)
    draw.text(xy, text, font=fnt, fill=fill, anchor=anchor)


# ---------------------------------------------------------------- banner

def banner():
    w, h = 441, 121
    rnd = random.Random(441)
    img = vertical_gradient((w, h), (8, 14, 24), (22, 30, 38))
    draw = ImageDraw.Draw(img)
    # Perspective grid on the floor, below the info labels drawn over the
    # banner's top left.
    horizon = 86
    for i in range(-12, 13):
        draw.line([(w / 2 + i * 8, horizon), (w / 2 + i * 60, h)], fill=(30, 70, 60))
    for k in range(1, 8):
        y = horizon + (h - horizon) * (k / 8) ** 1.7
        draw.line([(0, y), (w, y)], fill=(30, 70, 60))
    # Distant skyline of a strogg outpost.
    x = 0
    while x < w:
        bw = rnd.randint(6, 18)
        bh = rnd.randint(4, 26)
        draw.rectangle([x, horizon - bh, x + bw, horizon], fill=(14, 20, 26))
        if rnd.random() < 0.4:
            draw.point((x + bw // 2, horizon - bh + 3), fill=(200, 120, 40))
        x += bw + rnd.randint(0, 4)
    # Stars.
    for _ in range(60):
        sx, sy = rnd.randrange(w), rnd.randrange(horizon - 20)
        c = rnd.randint(90, 200)
        draw.point((sx, sy), fill=(c, c, c + 30 if c < 225 else 255))
    # Orange glow behind the title.
    glow = Image.new("L", (w, h), 0)
    ImageDraw.Draw(glow).ellipse([20, 90, 300, 136], fill=150)
    glow = glow.filter(ImageFilter.GaussianBlur(14))
    img = Image.composite(Image.new("RGB", (w, h), (170, 80, 20)), img, glow)
    draw = ImageDraw.Draw(img)
    outlined_text(draw, (14, 87), "Enemy Territory - QUAKE Wars", font(17), (235, 225, 200))
    outlined_text(draw, (16, 105), "Demo Launcher", font(12), (255, 170, 60))
    # Metal frame.
    draw.rectangle([0, 0, w - 1, h - 1], outline=(70, 80, 90))
    draw.line([(0, h - 3), (w, h - 3)], fill=(120, 60, 20))
    return img


# ---------------------------------------------------------------- maps

def noise_layer(rnd, size, base, spread, blobs, radius):
    img = Image.new("RGB", size, base)
    draw = ImageDraw.Draw(img)
    w, h = size
    for _ in range(blobs):
        x, y = rnd.randrange(w), rnd.randrange(h)
        r = rnd.randint(*radius)
        c = tuple(max(0, min(255, v + rnd.randint(-spread, spread))) for v in base)
        draw.ellipse([x - r, y - r, x + r, y + r], fill=c)
    return img.filter(ImageFilter.GaussianBlur(2))


def caption(img, name):
    draw = ImageDraw.Draw(img)
    w, h = img.size
    draw.rectangle([0, h - 17, w, h], fill=(0, 0, 0))
    outlined_text(draw, (w // 2, h - 9), name, font(11), (255, 255, 255), anchor="mm")
    draw.rectangle([0, 0, w - 1, h - 1], outline=(40, 40, 40))
    return img


def map_island(rnd, size):
    img = noise_layer(rnd, size, (30, 90, 160), 25, 40, (6, 14))
    d = ImageDraw.Draw(img)
    d.ellipse([18, 16, 84, 74], fill=(220, 200, 140))
    d.ellipse([26, 22, 76, 66], fill=(60, 140, 60))
    d.ellipse([40, 34, 58, 50], fill=(40, 100, 40))
    return img


def map_canyon(rnd, size):
    img = noise_layer(rnd, size, (190, 100, 50), 30, 50, (5, 12))
    d = ImageDraw.Draw(img)
    pts = [(0, 50)] + [(x, 50 + 14 * math.sin(x / 14)) for x in range(0, 101, 5)]
    d.line(pts, fill=(90, 50, 30), width=16)
    d.line(pts, fill=(70, 120, 150), width=4)
    return img


def map_ark(rnd, size):
    img = noise_layer(rnd, size, (200, 175, 120), 20, 40, (6, 14))
    d = ImageDraw.Draw(img)
    d.polygon([(20, 60), (80, 60), (70, 40), (30, 40)], fill=(70, 70, 80))
    d.rectangle([44, 22, 56, 40], fill=(90, 90, 100))
    d.line([(0, 70), (100, 70)], fill=(150, 130, 90), width=2)
    return img


def map_area22(rnd, size):
    img = noise_layer(rnd, size, (170, 160, 130), 20, 40, (6, 12))
    d = ImageDraw.Draw(img)
    for x, y in [(15, 15), (60, 20), (25, 50), (65, 55)]:
        d.rectangle([x, y, x + 22, y + 16], fill=(110, 110, 110), outline=(60, 60, 60))
    d.line([(0, 44), (100, 44)], fill=(80, 80, 80), width=3)
    return img


def map_volcano(rnd, size):
    img = noise_layer(rnd, size, (45, 35, 35), 15, 40, (6, 12))
    d = ImageDraw.Draw(img)
    d.polygon([(10, 82), (45, 24), (58, 24), (92, 82)], fill=(70, 55, 50))
    d.ellipse([44, 18, 60, 30], fill=(255, 90, 10))
    for i in range(5):
        x = 46 + i * 3
        d.line([(x, 28), (x - 12 + i * 6, 82)], fill=(230, 60 + i * 20, 0), width=2)
    return img


def map_valley(rnd, size):
    img = vertical_gradient(size, (140, 190, 230), (120, 170, 90))
    d = ImageDraw.Draw(img)
    d.polygon([(0, 30), (30, 60), (0, 83)], fill=(70, 120, 60))
    d.polygon([(100, 25), (65, 60), (100, 83)], fill=(60, 110, 55))
    d.line([(50, 35), (45, 60), (52, 83)], fill=(60, 110, 170), width=4)
    return img


def map_slipgate(rnd, size):
    img = noise_layer(rnd, size, (215, 225, 235), 15, 40, (6, 12))
    d = ImageDraw.Draw(img)
    d.ellipse([26, 14, 76, 64], outline=(60, 90, 130), width=6)
    d.ellipse([34, 22, 68, 56], fill=(120, 40, 170))
    d.ellipse([44, 32, 58, 46], fill=(200, 150, 255))
    return img


def map_sewer(rnd, size):
    img = noise_layer(rnd, size, (50, 60, 50), 12, 30, (6, 12))
    d = ImageDraw.Draw(img)
    d.ellipse([14, 8, 86, 80], fill=(25, 30, 25), outline=(90, 100, 80), width=4)
    d.rectangle([14, 60, 86, 80], fill=(60, 90, 40))
    return img


def map_salvage(rnd, size):
    img = noise_layer(rnd, size, (120, 80, 50), 30, 50, (4, 10))
    d = ImageDraw.Draw(img)
    for _ in range(8):
        x, y = rnd.randint(5, 80), rnd.randint(5, 65)
        d.rectangle([x, y, x + rnd.randint(8, 16), y + rnd.randint(6, 12)],
                    fill=(150, 70, 30), outline=(60, 40, 30))
    return img


def map_refinery(rnd, size):
    img = noise_layer(rnd, size, (150, 150, 110), 15, 30, (6, 12))
    d = ImageDraw.Draw(img)
    for x in (12, 42, 72):
        d.ellipse([x, 30, x + 20, 50], fill=(210, 190, 60), outline=(90, 80, 30), width=2)
    d.line([(0, 62), (100, 62)], fill=(80, 80, 80), width=4)
    d.rectangle([84, 4, 90, 30], fill=(90, 90, 90))
    return img


def map_quarry(rnd, size):
    img = noise_layer(rnd, size, (150, 150, 150), 25, 50, (5, 12))
    d = ImageDraw.Draw(img)
    for i, r in enumerate((36, 28, 20, 12)):
        c = 130 - i * 18
        d.ellipse([50 - r, 42 - r * 0.8, 50 + r, 42 + r * 0.8], outline=(c, c, c - 10), width=3)
    return img


def map_outskirts(rnd, size):
    img = noise_layer(rnd, size, (90, 110, 80), 20, 40, (6, 12))
    d = ImageDraw.Draw(img)
    d.line([(0, 40), (100, 40)], fill=(60, 60, 60), width=6)
    d.line([(50, 0), (50, 83)], fill=(60, 60, 60), width=6)
    for x, y in [(8, 8), (62, 10), (10, 52), (64, 54)]:
        d.rectangle([x, y, x + 26, y + 20], fill=(170, 150, 130), outline=(90, 70, 60))
        d.polygon([(x, y), (x + 13, y - 6), (x + 26, y)], fill=(140, 60, 50))
    return img


# Control name, caption, drawing, size. The file names follow the control
# names so that the window finds each picture under ":/maps/<name>.jpg".
MAPS = [
    ("Island", "Island", map_island, (100, 100)),
    ("canyon", "Canyon", map_canyon, (100, 100)),
    ("Ark", "The Ark", map_ark, (100, 100)),
    ("Area22", "Area 22", map_area22, (100, 100)),
    ("Volcano", "Volcano", map_volcano, (100, 100)),
    ("Valley", "Valley", map_valley, (100, 100)),
    ("Slipgate", "Slipgate", map_slipgate, (102, 100)),
    ("Sewer", "Sewer", map_sewer, (100, 100)),
    ("Salvage", "Salvage", map_salvage, (100, 100)),
    ("Refinery", "Refinery", map_refinery, (100, 100)),
    ("Quarry", "Quarry", map_quarry, (100, 100)),
    ("Outskirts", "Outskirts", map_outskirts, (100, 100)),
]


def thumbnail(name, title, draw_map, size):
    rnd = random.Random(name)
    return caption(draw_map(rnd, size), title)


# ---------------------------------------------------------------- icon

def icon():
    s = 64
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle([2, 2, s - 3, s - 3], radius=10, fill=(20, 28, 40, 255),
                        outline=(200, 110, 30, 255), width=3)
    # A film strip with a play triangle.
    d.rectangle([10, 16, 53, 47], fill=(45, 55, 70, 255))
    for x in range(12, 52, 8):
        d.rectangle([x, 18, x + 4, 21], fill=(20, 28, 40, 255))
        d.rectangle([x, 42, x + 4, 45], fill=(20, 28, 40, 255))
    d.polygon([(25, 24), (25, 40), (40, 32)], fill=(255, 170, 50, 255))
    return img


def main():
    banner().save(HERE / "banner.jpg", **JPEG_OPTIONS)
    maps_dir = HERE / "maps"
    maps_dir.mkdir(exist_ok=True)
    for name, title, draw_map, size in MAPS:
        thumbnail(name, title, draw_map, size).save(maps_dir / f"{name}.jpg", **JPEG_OPTIONS)
    picture = icon()
    picture.save(HERE / "icon.png", optimize=True)
    picture.save(HERE / "TorvaneDemoLauncher.ico", sizes=[(64, 64)], bitmap_format="bmp")


if __name__ == "__main__":
    main()
