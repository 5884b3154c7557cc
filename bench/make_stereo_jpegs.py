#!/usr/bin/env python3
"""make_stereo_jpegs.py WIDTH HEIGHT FIRST COUNT DIR: side-by-side test pictures stereoNN.jpg.

Smooth colour fields with fine grain, so that the JPEG codecs have the work of a photograph; the
right half is the left half moved a little, like a second viewpoint."""
import sys

from PIL import Image, ImageChops

width, height, first, count, folder = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
half = width // 2
for n in range(first, first + count):
    channels = []
    for c in range(3):
        coarse = Image.effect_noise((half // 40 + 2, height // 40), 80 + 10 * c + n).resize(
            (half + 80, height), Image.BICUBIC)
        fine = Image.effect_noise((half + 80, height), 10)
        channels.append(ImageChops.add(coarse, fine, 1.0, -128))
    eye = Image.merge("RGB", channels)
    picture = Image.new("RGB", (width, height))
    picture.paste(eye.crop((0, 0, half, height)), (0, 0))
    picture.paste(eye.crop((40, 0, 40 + half, height)), (half, 0))
    picture.save(f"{folder}/stereo{n:02d}.jpg", quality=92)
