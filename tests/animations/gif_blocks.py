"""GIF files block by block: a writer that places every frame, table,
extension and flag exactly as asked, and a reader that gives them back with
each image's colour indices. Small and slow: for test pictures only."""

import struct


def lzw_encode(indices, code_size):
    """Root codes only, a clear code whenever the table would make the codes
    wider: plain, and readable by every decoder."""
    clear, end = 1 << code_size, (1 << code_size) + 1
    width = code_size + 1
    room = (1 << width) - (clear + 2) - 1
    codes = [clear]
    since_clear = 0
    for i in indices:
        if since_clear == room:
            codes.append(clear)
            since_clear = 0
        codes.append(i)
        since_clear += 1
    codes.append(end)
    bits = 0
    n = 0
    out = bytearray()
    for c in codes:
        bits |= c << n
        n += width
        while n >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            n -= 8
    if n:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")


def interlaced_order(height):
    return [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2))
            for y in range(start, height, step)]


def table_bytes(colours, bits):
    raw = bytearray()
    for c in colours:
        raw += bytes(c)
    return bytes(raw + b"\0" * (3 * (1 << bits) - len(raw)))


class Frame:
    def __init__(self, left, top, width, height, pixels, delay=None, disposal=0,
                 transparent=None, user_input=False, table=None, table_bits=0,
                 interlaced=False, code_size=None):
        self.left, self.top, self.width, self.height = left, top, width, height
        self.pixels = pixels  # rows top first, one index a byte
        self.delay, self.disposal = delay, disposal
        self.transparent, self.user_input = transparent, user_input
        self.table, self.table_bits = table, table_bits
        self.interlaced, self.code_size = interlaced, code_size


def write_gif(path, width, height, frames, table=None, table_bits=0, background=0,
              loop=None, comment=None):
    """`table` the global colours (None: no global table); `loop` None for no
    looping extension, else its count."""
    out = bytearray(b"GIF89a")
    flags = (0x80 | (table_bits - 1)) if table is not None else 0
    out += struct.pack("<HHBBB", width, height, flags | 0x70, background, 0)
    if table is not None:
        out += table_bytes(table, table_bits)
    if loop is not None:
        out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop) + b"\0"
    if comment:
        out += b"\x21\xfe" + sub_blocks(comment)
    for f in frames:
        if f.delay is not None or f.transparent is not None or f.disposal:
            packed = (f.disposal << 2) | (2 if f.user_input else 0) | (
                1 if f.transparent is not None else 0)
            out += b"\x21\xf9\x04" + struct.pack("<BHB", packed, f.delay or 0,
                                                 f.transparent or 0) + b"\0"
        flags = (0x80 | (f.table_bits - 1)) if f.table is not None else 0
        if f.interlaced:
            flags |= 0x40
        out += b"\x2c" + struct.pack("<HHHHB", f.left, f.top, f.width, f.height, flags)
        if f.table is not None:
            out += table_bytes(f.table, f.table_bits)
        bits = f.table_bits if f.table is not None else table_bits
        code_size = f.code_size or max(2, bits or 8)
        rows = interlaced_order(f.height) if f.interlaced else range(f.height)
        indices = [i for y in rows for i in f.pixels[y]]
        out += bytes([code_size]) + sub_blocks(lzw_encode(indices, code_size))
    out += b"\x3b"
    with open(path, "wb") as fh:
        fh.write(out)


def lzw_decode(data, code_size, count):
    clear, end = 1 << code_size, (1 << code_size) + 1
    # Some writers leave out the first clear code.
    width, prev = code_size + 1, None
    table = [[i] for i in range(clear)] + [None, None]
    out = []
    bits = n = pos = 0
    while len(out) < count:
        while n < width:
            if pos >= len(data):
                raise ValueError("image data ends early")
            bits |= data[pos] << n
            pos += 1
            n += 8
        code = bits & ((1 << width) - 1)
        bits >>= width
        n -= width
        if code == clear:
            table = [[i] for i in range(clear)] + [None, None]
            width, prev = code_size + 1, None
            continue
        if code == end:
            break
        if prev is None:
            entry = table[code]
        elif code < len(table):
            entry = table[code]
            table.append(prev + entry[:1])
        else:
            entry = prev + prev[:1]
            table.append(entry)
        out += entry
        prev = entry
        if len(table) == (1 << width) and width < 12:
            width += 1
    return out


def read_gif(path):
    """The file as a dict: screen, global table, loop (None when absent),
    and its images, each with its extension fields and indices in row order."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:3] == b"GIF", path
    width, height, flags, background = struct.unpack_from("<HHBB", data, 6)
    pos = 13
    gif = {"signature": data[:6], "width": width, "height": height,
           "background": background, "table": None, "loop": None, "images": [],
           "extensions": []}
    if flags & 0x80:
        size = 3 << ((flags & 7) + 1)
        gif["table"] = data[pos:pos + size]
        pos += size
    control = None
    while pos < len(data):
        intro = data[pos]
        pos += 1
        if intro == 0x3B:
            break
        if intro == 0x21:
            label = data[pos]
            pos += 1
            blocks = []
            while data[pos]:
                blocks.append(data[pos + 1:pos + 1 + data[pos]])
                pos += 1 + data[pos]
            pos += 1
            gif["extensions"].append(label)
            if label == 0xF9:
                b = blocks[0]
                control = {"disposal": (b[0] >> 2) & 7, "user_input": (b[0] >> 1) & 1,
                           "transparent": b[3] if b[0] & 1 else None,
                           "delay": b[1] | (b[2] << 8)}
            elif label == 0xFF and blocks[0] in (b"NETSCAPE2.0", b"ANIMEXTS1.0"):
                gif["loop"] = blocks[1][1] | (blocks[1][2] << 8)
            continue
        assert intro == 0x2C, (path, pos, intro)
        left, top, w, h, f = struct.unpack_from("<HHHHB", data, pos)
        pos += 9
        table = None
        if f & 0x80:
            size = 3 << ((f & 7) + 1)
            table = data[pos:pos + size]
            pos += size
        code_size = data[pos]
        pos += 1
        raw = bytearray()
        while data[pos]:
            raw += data[pos + 1:pos + 1 + data[pos]]
            pos += 1 + data[pos]
        pos += 1
        indices = lzw_decode(bytes(raw), code_size, w * h)
        rows = [indices[i * w:(i + 1) * w] for i in range(h)]
        if f & 0x40:
            ordered = [None] * h
            for i, y in enumerate(interlaced_order(h)):
                ordered[y] = rows[i]
            rows = ordered
        gif["images"].append({"left": left, "top": top, "width": w, "height": h,
                              "interlaced": bool(f & 0x40), "table": table,
                              "code_size": code_size, "control": control, "rows": rows})
        control = None
    return gif
