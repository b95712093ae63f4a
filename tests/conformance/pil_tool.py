"""Fixtures made, and pictures decoded, by Pillow for the conformance check.

  pil_tool.py source OUT.png [alpha]      the test picture (with a clear and translucent part)
  pil_tool.py make SRC OUT MODE [k=v...]  SRC converted to MODE, saved as OUT with the options
  pil_tool.py targa SRC OUT DESCRIPTOR    a run-length Targa by hand, any origin, with packets
                                          that run on past the row ends
  pil_tool.py targa16 SRC OUT             a 16-bit (5-5-5) Targa, bottom-left origin
  pil_tool.py bmp-top-down SRC OUT        a 24-bit bitmap stored top row first (negative height)
  pil_tool.py wbmp SRC OUT                a wireless bitmap (SRC thresholded at 128)
  pil_tool.py decode IN OUT.pam [orient]  the first picture of IN as RGBA; with "orient" turned
                                          upright by its Exif orientation

Option values: integers, "true"/"false", "WxH,WxH" sizes; "exif_orientation=N" adds an Exif
block with that orientation, "tiff_orientation=N" a TIFF orientation tag.
"""
import struct
import sys

from PIL import Image, ImageOps

W, H = 23, 17


def source(out, alpha):
    im = Image.new("RGBA" if alpha else "RGB", (W, H))
    for y in range(H):
        for x in range(W):
            r, g, b = (x * 11) % 256, (y * 15) % 256, (x * 7 + y * 13) % 256
            if not alpha:
                im.putpixel((x, y), (r, g, b))
                continue
            # The left quarter fully clear over colours that are not black, the rest a ramp.
            a = 0 if x < 6 else min(255, 40 + (x - 6) * 15 + y)
            im.putpixel((x, y), (r, g, b, a))
    im.save(out)


def value(text):
    if text in ("true", "false"):
        return text == "true"
    if "x" in text and all(p.replace("x", "").isdigit() for p in text.split(",")):
        return [tuple(int(n) for n in p.split("x")) for p in text.split(",")]
    try:
        return int(text)
    except ValueError:
        return text


def make(src, out, mode, options):
    im = Image.open(src)
    kwargs = {}
    for option in options:
        key, text = option.split("=", 1)
        kwargs[key] = value(text)
    if "tiff_orientation" in kwargs:
        kwargs["tiffinfo"] = {0x0112: kwargs.pop("tiff_orientation")}
    if "exif_orientation" in kwargs:
        exif = Image.Exif()
        exif[0x0112] = kwargs.pop("exif_orientation")
        kwargs["exif"] = exif.tobytes()
    if mode == "P":
        im = im.convert("RGB").quantize(64, dither=Image.Dither.NONE)
    elif mode == "PA":
        # A palette with one fully clear entry: the clear pixels of SRC take it.
        rgba = im.convert("RGBA")
        im = rgba.convert("RGB").quantize(63, dither=Image.Dither.NONE)
        im.putpalette(im.getpalette()[: 63 * 3] + [200, 100, 50])
        for y in range(im.height):
            for x in range(im.width):
                if rgba.getpixel((x, y))[3] == 0:
                    im.putpixel((x, y), 63)
        kwargs["transparency"] = 63
    else:
        im = im.convert(mode)
    im.save(out, **kwargs)


def rle_packets(pixels):
    """Packets over the whole picture, rows joined: raw runs of 3 and runs of repeats."""
    out = bytearray()
    i = 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 128 and pixels[i + n] == pixels[i]:
            n += 1
        if n > 1:
            out += bytes([0x80 | (n - 1)]) + pixels[i]
        else:
            n = min(3, len(pixels) - i)
            out += bytes([n - 1]) + b"".join(pixels[i : i + n])
        i += n
    return out


def targa(src, out, descriptor):
    im = Image.open(src).convert("RGBA")
    alpha = Image.open(src).mode == "RGBA"
    rows = []
    for y in range(im.height):
        row = [im.getpixel((x, y)) for x in range(im.width)]
        if descriptor & 0x10:
            row.reverse()
        rows.append(row)
    if not descriptor & 0x20:
        rows.reverse()
    # The width is not a multiple of 3, so raw packets of 3 run on past the row ends.
    pixels = []
    for row in rows:
        for r, g, b, a in row:
            pixels.append(bytes([b, g, r, a] if alpha else [b, g, r]))
    bits = 32 if alpha else 24
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, im.width, im.height, bits,
                         descriptor | (8 if alpha else 0))
    with open(out, "wb") as f:
        f.write(header + rle_packets(pixels))


def targa16(src, out):
    im = Image.open(src).convert("RGB")
    data = bytearray()
    for y in reversed(range(im.height)):
        for x in range(im.width):
            r, g, b = im.getpixel((x, y))
            data += struct.pack("<H", ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, im.width, im.height, 16, 0)
    with open(out, "wb") as f:
        f.write(header + data)


def bmp_top_down(src, out):
    im = Image.open(src).convert("RGB")
    row_bytes = (im.width * 3 + 3) // 4 * 4
    data = bytearray()
    for y in range(im.height):
        row = bytearray()
        for x in range(im.width):
            r, g, b = im.getpixel((x, y))
            row += bytes([b, g, r])
        data += row + bytes(row_bytes - len(row))
    info = struct.pack("<IiiHHIIiiII", 40, im.width, -im.height, 1, 24, 0, len(data), 2835, 2835,
                       0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(out, "wb") as f:
        f.write(head + info + data)


def wbmp(src, out):
    im = Image.open(src).convert("L")

    def varint(n):
        b = [n & 0x7F]
        n >>= 7
        while n:
            b.insert(0, 0x80 | (n & 0x7F))
            n >>= 7
        return bytes(b)

    data = bytearray([0, 0]) + varint(im.width) + varint(im.height)
    for y in range(im.height):
        bits = 0
        for x in range(im.width):
            if im.getpixel((x, y)) >= 128:
                bits |= 0x80 >> (x % 8)
            if x % 8 == 7 or x == im.width - 1:
                data.append(bits)
                bits = 0
    with open(out, "wb") as f:
        f.write(data)


def decode(path, out, orient):
    im = Image.open(path)
    if orient:
        im = ImageOps.exif_transpose(im)
    if im.mode in ("I;16", "I;16B", "I"):
        # 16-bit grey: rounded to 8 bits.
        grey = Image.new("L", im.size)
        grey.putdata([(v * 255 + 32767) // 65535 for v in im.getdata()])
        im = grey
    im = im.convert("RGBA")
    with open(out, "wb") as f:
        f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                % (im.width, im.height))
        f.write(im.tobytes())


def main(argv):
    command = argv[1]
    if command == "source":
        source(argv[2], len(argv) > 3 and argv[3] == "alpha")
    elif command == "make":
        make(argv[2], argv[3], argv[4], argv[5:])
    elif command == "targa":
        targa(argv[2], argv[3], int(argv[4], 0))
    elif command == "targa16":
        targa16(argv[2], argv[3])
    elif command == "bmp-top-down":
        bmp_top_down(argv[2], argv[3])
    elif command == "wbmp":
        wbmp(argv[2], argv[3])
    elif command == "decode":
        decode(argv[2], argv[3], len(argv) > 4 and argv[4] == "orient")
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv)
