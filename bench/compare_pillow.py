"""Pillow's side of bench/compare: one conversion as a Pillow user writes it.

    python3 compare_pillow.py jpeg|gif|gif-shortcut|png|animation IN.bmp OUT
    python3 compare_pillow.py --batch OUTDIR IN.bmp...

gif is the job ours does: an octree palette of 256 colours, then
Floyd-Steinberg dithering onto it. Pillow dithers only when it is given a
palette: quantize(256, FASTOCTREE, dither=FLOYDSTEINBERG) ignores dither=
and maps each pixel to its nearest colour (its file is the same as with
dither=NONE). gif-shortcut is that call, timed as the quick undithered
conversion a user may write; gif builds the palette with it and then
dithers onto that palette.

animation writes an animated GIF of 8 images, the picture moved along by
an eighth of its width from one to the next (every image changes whole),
for bench/compare --read.

--batch converts every input to JPEG, GIF (the dithered job) and PNG in a
Pool of as many processes as this process may use, as a Pillow user
converting a folder would. Run by an interpreter that has Pillow;
bench/compare times the whole process.
"""
import os
import sys
from multiprocessing import Pool

from PIL import Image, ImageChops

OCTREE = Image.Quantize.FASTOCTREE
ANIMATION_FRAMES = 8


def load(source):
    image = Image.open(source)
    image.load()
    return image if image.mode == "RGB" else image.convert("RGB")


def dithered_octree(image):
    return image.quantize(palette=image.quantize(256, method=OCTREE), dither=Image.Dither.FLOYDSTEINBERG)


def save(job, image, target):
    if job == "jpeg":
        image.save(target, "JPEG", quality=75)
    elif job == "gif":
        dithered_octree(image).save(target, "GIF")
    elif job == "gif-shortcut":
        image.quantize(256, method=OCTREE, dither=Image.Dither.FLOYDSTEINBERG).save(target, "GIF")
    elif job == "animation":
        frames = [ImageChops.offset(image, index * image.width // ANIMATION_FRAMES, 0)
                  for index in range(ANIMATION_FRAMES)]
        frames[0].save(target, "GIF", save_all=True, append_images=frames[1:], duration=100, loop=0)
    elif job == "png":
        # Pillow has no setting for the row filter; it picks its own.
        image.save(target, "PNG", compress_level=7)
    else:
        sys.exit("compare_pillow: unknown job " + job)


def convert_three(arguments):
    source, outdir = arguments
    image = load(source)
    stem = os.path.join(outdir, os.path.splitext(os.path.basename(source))[0])
    for job, extension in (("jpeg", ".jpg"), ("gif", ".gif"), ("png", ".png")):
        save(job, image, stem + extension)


def main():
    if sys.argv[1] == "--batch":
        outdir, sources = sys.argv[2], sys.argv[3:]
        with Pool(len(os.sched_getaffinity(0))) as pool:
            pool.map(convert_three, [(source, outdir) for source in sources], chunksize=1)
        return
    job, source, target = sys.argv[1:4]
    save(job, load(source), target)


if __name__ == "__main__":
    main()
