#!/usr/bin/env python3
"""Writes the window's five 16 x 16 symbols as 32-bit bitmaps (1,078 bytes each), and
the program's icon: a package box with an arrow into it, as norvano.ico (48, 32 and 16
pixels, for Explorer and the title bar) and norvano.png (48 pixels, for the Qt window).

The bottom-left pixel's colour is the transparent one, as for every button glyph.
Run it after changing a picture; the images are kept in the repository.
"""
import os
import struct
import zlib

PALETTE = {
    '.': (255, 0, 255),   # transparent
    'k': (40, 40, 40),
    'w': (255, 255, 255),
    'b': (30, 90, 190),   # globe: sea
    'l': (110, 170, 235),
    'g': (40, 150, 60),   # land, tick
    'y': (245, 205, 90),  # folder
    'o': (190, 140, 30),
    'r': (200, 40, 40),
    'n': (150, 100, 50),  # package box
    't': (215, 170, 110),
    's': (120, 120, 120),
}

IMAGES = {
    'online': [  # the server on the network: a globe
        '................',
        '.....kkkkkk.....',
        '...kkbbggbbkk...',
        '..kbbbggggbbbk..',
        '..kbggggbbbbbk..',
        '.kbbgggbbbbgllk.',
        '.kbbbggbbbggglk.',
        '.kbbbbgbbbgggbk.',
        '.kbbbbbbbbbggbk.',
        '.kbbbgggbbbbbbk.',
        '.klbbggggbbbblk.',
        '..kbbgggbbbbbk..',
        '..kbbbggbbbblk..',
        '...kkbbbbbbkk...',
        '.....kkkkkk.....',
        '................',
    ],
    'offline': [  # the package folder beside the program: a box
        '................',
        '................',
        '...kkkkkkkkkk...',
        '..knnttttttnnk..',
        '.kttttttttttttk.',
        '.kkkkkkkkkkkkkk.',
        '.ktttttwwttttnk.',
        '.ktttttkktttttk.',
        '.kttttttttttttk.',
        '.kttttttttttttk.',
        '.kttttttttttttk.',
        '.kttttttttttttk.',
        '.ktttttttttttnk.',
        '.knnnnnnnnnnnnk.',
        '.kkkkkkkkkkkkkk.',
        '................',
    ],
    'markall': [  # a box with a tick
        '................',
        '................',
        '.kkkkkkkkkkkk...',
        '.kwwwwwwwwwwk...',
        '.kwwwwwwwwwgkg..',
        '.kwwwwwwwwggkgg.',
        '.kwwwwwwwggwkg..',
        '.kwggwwwggwwk...',
        '.kwgggwggwwwk...',
        '.kwwggggwwwwk...',
        '.kwwwggwwwwwk...',
        '.kwwwwwwwwwwk...',
        '.kwwwwwwwwwwk...',
        '.kkkkkkkkkkkk...',
        '................',
        '................',
    ],
    'demarkall': [  # an empty box, the mark struck out
        '................',
        '................',
        '.kkkkkkkkkkkk...',
        '.kwwwwwwwwwwk...',
        '.kwrrwwwwrrwk...',
        '.kwwrrwwrrwwk...',
        '.kwwwrrrrwwwk...',
        '.kwwwwrrwwwwk...',
        '.kwwwrrrrwwwk...',
        '.kwwrrwwrrwwk...',
        '.kwrrwwwwrrwk...',
        '.kwwwwwwwwwwk...',
        '.kwwwwwwwwwwk...',
        '.kkkkkkkkkkkk...',
        '................',
        '................',
    ],
    'folder': [
        '................',
        '................',
        '.ooooo..........',
        'oyyyyyo.........',
        'oyyyyyyoooooooo.',
        'oyyyyyyyyyyyyyo.',
        'oyooooooooooooooo',
        'oyoyyyyyyyyyyyyyo',
        'oyoyyyyyyyyyyyyo.',
        'ooyyyyyyyyyyyyyo.',
        'ooyyyyyyyyyyyyo..',
        'oyyyyyyyyyyyyyo..',
        'ooooooooooooooo..',
        '................',
        '................',
        '................',
    ],
}


def bitmap(rows):
    rows = [r[:16].ljust(16, '.') for r in rows]
    pixels = bytearray()
    for row in reversed(rows):  # bottom-up
        for ch in row:
            r, g, b = PALETTE[ch]
            pixels += bytes((b, g, r, 255))
    info = struct.pack('<IiiHHIIiiII', 40, 16, 16, 1, 32, 0, len(pixels), 3780, 3780, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


here = os.path.dirname(os.path.abspath(__file__))
for name, rows in IMAGES.items():
    with open(os.path.join(here, name + '.bmp'), 'wb') as out:
        out.write(bitmap(rows))


# The icon, drawn at 48 pixels with four samples a pixel per axis, then averaged down.
ICON_SIZES = (48, 32, 16)
BOX, BOX_SIDE, BOX_EDGE = (215, 170, 110), (150, 100, 50), (40, 40, 40)
ARROW, ARROW_EDGE = (40, 150, 60), (20, 90, 35)


def icon_colour(x, y):
    """The colour at (x, y) in a 48-unit square, or None where the icon is transparent."""
    in_box = 8 <= x <= 40 and 24 <= y <= 44
    in_lid = 6 <= x <= 42 and 20 <= y <= 26
    in_shaft = 19 <= x <= 29 and 2 <= y <= 22
    in_head = y >= 16 and y <= 34 and abs(x - 24) <= (34 - y) * 0.9
    if in_shaft or in_head:
        shaft_edge = in_shaft and (x < 20.5 or x > 27.5) and y < 16
        head_edge = in_head and abs(x - 24) > (34 - y) * 0.9 - 1.6
        top_edge = in_shaft and y < 3.5
        return ARROW_EDGE if (shaft_edge or head_edge or top_edge) else ARROW
    if in_box or in_lid:
        edge = (x < 9.5 or x > 38.5 or y > 42.5) if in_box and not in_lid else (y < 21.5 or x < 7.5 or x > 40.5)
        if edge or abs(y - 26) < 0.8:
            return BOX_EDGE
        return BOX_SIDE if in_lid or x > 34 else BOX
    return None


def icon_pixels(size, samples=4):
    """Rows top-down of (r, g, b, a), each pixel the average of its samples."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            total, r, g, b = 0, 0, 0, 0
            for sy in range(samples):
                for sx in range(samples):
                    colour = icon_colour((px + (sx + 0.5) / samples) * 48 / size,
                                         (py + (sy + 0.5) / samples) * 48 / size)
                    if colour:
                        total += 1
                        r, g, b = r + colour[0], g + colour[1], b + colour[2]
            n = samples * samples
            row.append((r // total, g // total, b // total, 255 * total // n) if total else (0, 0, 0, 0))
        rows.append(row)
    return rows


def ico(sizes):
    """An icon file of 32-bit bitmaps with their AND masks, after Microsoft's ICO layout."""
    images = []
    for size in sizes:
        rows = icon_pixels(size)
        colour = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        images.append(info + colour + bytes(mask))
    header = struct.pack('<HHH', 0, 1, len(sizes))
    offset = len(header) + 16 * len(sizes)
    entries = b''
    for size, image in zip(sizes, images):
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return header + entries + b''.join(images)


def png(size):
    """The icon's largest picture as a PNG (RGBA, no time stamp, so the bytes never change)."""
    rows = icon_pixels(size)
    raw = b''.join(b'\x00' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


with open(os.path.join(here, 'norvano.ico'), 'wb') as out:
    out.write(ico(ICON_SIZES))
with open(os.path.join(here, 'norvano.png'), 'wb') as out:
    out.write(png(ICON_SIZES[0]))
