#!/usr/bin/env python3
"""Draws the program's icon at the hicolor sizes, as PNG files.

The icon is a blue tile with a white form card (three field lines) and an
orange arrow leaving it: a form being posted. Drawn with 4x4 supersampling so
the small sizes stay smooth; needs nothing beyond Python's zlib.
"""
import struct
import sys
import zlib
from pathlib import Path

SIZES = (16, 24, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4

BLUE = (0x2B, 0x6C, 0xB0, 255)
WHITE = (0xFF, 0xFF, 0xFF, 255)
GREY = (0x9A, 0xA8, 0xB8, 255)
ORANGE = (0xF2, 0x8C, 0x28, 255)


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_arrow(x, y):
    # A shaft from the card's right edge, then a triangular head.
    if 0.56 <= x <= 0.78 and 0.64 <= y <= 0.72:
        return True
    if 0.76 <= x <= 0.92:
        half = 0.13 * (0.92 - x) / 0.16
        return abs(y - 0.68) <= half
    return False


def colour_at(x, y):
    """The icon in unit coordinates (0..1 both ways)."""
    if inside_arrow(x, y):
        return ORANGE
    if inside_rounded_rect(x, y, 0.22, 0.16, 0.66, 0.86, 0.04):
        for line_top in (0.30, 0.46, 0.62):
            if 0.30 <= x <= 0.58 and line_top <= y <= line_top + 0.06:
                return GREY
        return WHITE
    if inside_rounded_rect(x, y, 0.04, 0.04, 0.96, 0.96, 0.18):
        return BLUE
    return (0, 0, 0, 0)


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(n):
                for sx in range(n):
                    r, g, b, a = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3]:
                row += bytes(round(c / acc[3]) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(round(alpha))
        rows.append(bytes(row))
    return encode_png(size, size, b"".join(rows))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode_png(width, height, raw):
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent / "icons"
    out.mkdir(parents=True, exist_ok=True)
    for size in SIZES:
        (out / f"project2-{size}.png").write_bytes(render(size))


if __name__ == "__main__":
    main()
