"""Pillow's side of bench/compare: one conversion as a Pillow user writes it.

    python3 compare_pillow.py jpeg|gif|png IN.bmp OUT

Run by an interpreter that has Pillow; bench/compare times the whole process.
"""
import sys

from PIL import Image


def main():
    job, source, target = sys.argv[1:4]
    image = Image.open(source)
    image.load()
    if image.mode != "RGB":
        image = image.convert("RGB")
    if job == "jpeg":
        image.save(target, "JPEG", quality=75)
    elif job == "gif":
        reduced = image.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.FLOYDSTEINBERG)
        reduced.save(target, "GIF")
    elif job == "png":
        # Pillow has no setting for the row filter; it picks its own.
        image.save(target, "PNG", compress_level=7)
    else:
        sys.exit("compare_pillow: unknown job " + job)


if __name__ == "__main__":
    main()
