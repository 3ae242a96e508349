"""PSNR of decoded outputs against their BMP source, for bench/compare.

    python3 compare_psnr.py SOURCE.bmp OUTPUT...

Prints one line per output: the output path, then "<reference>=<dB>" for each
reference. A 32-bit source has two: "over-black" (colours multiplied by
alpha, as henkan-convert loads it by default) and "alpha-ignored" (the raw
colours, as tools that drop the fourth byte read it). "inf" means exact,
"n/a" that the output could not be decoded or has another size. Needs Pillow.
"""
import math
import struct
import sys

from PIL import Image, ImageChops


def references(path):
    raw = open(path, "rb").read()
    offset = struct.unpack_from("<I", raw, 10)[0]
    width, height = struct.unpack_from("<ii", raw, 18)
    bits, compression = struct.unpack_from("<HI", raw, 28)
    if bits != 32 or compression not in (0, 3):
        return {"source": Image.open(path).convert("RGB")}
    rows = abs(height)
    stride = width * 4
    # Bottom-up files have a positive height: the raw reader walks up.
    orientation = -1 if height > 0 else 1
    rgba = Image.frombuffer("RGBA", (width, rows), raw[offset:offset + stride * rows], "raw", "BGRA", stride,
                            orientation)
    premultiplied = rgba.convert("RGBa")
    return {
        "over-black": Image.merge("RGB", premultiplied.split()[:3]),
        "alpha-ignored": Image.merge("RGB", rgba.split()[:3]),
    }


def psnr(reference, decoded):
    if decoded.size != reference.size:
        return None
    histogram = ImageChops.difference(reference, decoded).histogram()
    squared = sum((i % 256) ** 2 * count for i, count in enumerate(histogram))
    if squared == 0:
        return math.inf
    mse = squared / (3 * reference.size[0] * reference.size[1])
    return 10 * math.log10(255 * 255 / mse)


def main():
    refs = references(sys.argv[1])
    for output in sys.argv[2:]:
        fields = [output]
        try:
            decoded = Image.open(output).convert("RGB")
        except Exception:  # any undecodable output is reported, not fatal
            decoded = None
        for name, reference in refs.items():
            value = psnr(reference, decoded) if decoded is not None else None
            fields.append("%s=%s" % (name, "n/a" if value is None else ("inf" if math.isinf(value) else "%.2f" % value)))
        print("\t".join(fields))


if __name__ == "__main__":
    main()
