#!/usr/bin/env python3
"""Draws the Quorvane logo and writes every icon of the program from it.

The logo is a ring with a tail (a stylised "Q") in white over a diagonal indigo-to-teal
gradient that fills the whole square, so every pixel is opaque. It is drawn from signed
distances, anti-aliased analytically, at each size separately (no scaling of a bitmap).

Outputs, relative to the repository root:
  icons/32x32.png, icons/128x128.png, icons/128x128@2x.png (256 px),
  icons/icon.ico  (PNG images of 32, 16, 24, 48, 64 and 256 px, in that order),
  icons/icon.icns (PNG images of 128, 256 and 512 px),
  src/context/default_window_icon_pixels.cpp (the 32 px picture as RGBA bytes).

Needs only the Python standard library: python3 icons/draw_logo.py
"""
import math
import pathlib
import struct
import zlib

ROOT = pathlib.Path(__file__).resolve().parent.parent

BG_FROM = (0x3B, 0x2F, 0xC9)  # top left
BG_TO = (0x13, 0xA8, 0xA8)  # bottom right
FG = (0xFF, 0xFF, 0xFF)

RING_CENTRE = (0.47, 0.46)
RING_RADIUS = 0.245
RING_HALF_WIDTH = 0.062
TAIL_FROM = (0.55, 0.59)
TAIL_TO = (0.80, 0.80)
TAIL_HALF_WIDTH = 0.055


def ring_distance(x, y):
    return abs(math.hypot(x - RING_CENTRE[0], y - RING_CENTRE[1]) - RING_RADIUS) - RING_HALF_WIDTH


def segment_distance(x, y):
    ax, ay = TAIL_FROM
    bx, by = TAIL_TO
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - TAIL_HALF_WIDTH


def draw(size):
    """RGBA bytes of the logo at size x size pixels."""
    out = bytearray()
    for row in range(size):
        for col in range(size):
            x, y = (col + 0.5) / size, (row + 0.5) / size
            # Signed distance in pixels; half a pixel either side of the edge is blended.
            d = min(ring_distance(x, y), segment_distance(x, y)) * size
            cover = max(0.0, min(1.0, 0.5 - d))
            g = (x + y) / 2
            for c in range(3):
                bg = BG_FROM[c] + (BG_TO[c] - BG_FROM[c]) * g
                out.append(round(bg + (FG[c] - bg) * cover))
            out.append(255)
    return bytes(out)


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[r * stride:(r + 1) * stride] for r in range(size))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def ico(images):
    """An icon file whose images are PNG streams, in the given order."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, stream in images:
        dim = 0 if size >= 256 else size  # 0 stands for 256
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(stream), offset)
        data += stream
        offset += len(stream)
    return header + entries + data


def icns(images):
    body = b"".join(kind + struct.pack(">I", 8 + len(stream)) + stream for kind, stream in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def cpp_pixels(rgba):
    lines = []
    for i in range(0, len(rgba), 16):
        lines.append("    " + " ".join(f"{b}," for b in rgba[i:i + 16]))
    return ("// Written by icons/draw_logo.py from the same logo as the icon files; do not edit.\n"
            "#include \"context/default_window_icon.hpp\"\n\n"
            "namespace qv::context {\n\n"
            "// clang-format off\n"
            "constinit const std::array<std::uint8_t, kDefaultWindowIconBytes> "
            "kDefaultWindowIconRgba = {\n" + "\n".join(lines) + "\n};\n"
            "// clang-format on\n\n"
            "}  // namespace qv::context\n")


def main():
    pictures = {s: draw(s) for s in (16, 24, 32, 48, 64, 128, 256, 512)}
    streams = {s: png(s, p) for s, p in pictures.items()}
    icons = ROOT / "icons"
    (icons / "32x32.png").write_bytes(streams[32])
    (icons / "128x128.png").write_bytes(streams[128])
    (icons / "128x128@2x.png").write_bytes(streams[256])
    (icons / "icon.ico").write_bytes(ico([(s, streams[s]) for s in (32, 16, 24, 48, 64, 256)]))
    (icons / "icon.icns").write_bytes(
        icns([(b"ic07", streams[128]), (b"ic08", streams[256]), (b"ic09", streams[512])]))
    (ROOT / "src/context/default_window_icon_pixels.cpp").write_text(cpp_pixels(pictures[32]))


if __name__ == "__main__":
    main()
