#!/usr/bin/env python3
"""The real photographs of people the matte is compared on, read from Debian's packages.

Writes each one into OUTDIR as a plain 8-bit RGB PNG (no colour profile, no gamma chunk), so
that every reader, MediaPipe's runtime in Chromium, zulhost and our interpreter, gets the same
pixel values. Prints the names written, one a line. With --check, reads the masks MASK_DIR/NAME.png
(grey, 0..255) made of those pictures instead, and fails unless each is at its picture's size, is
person (at least 0.5) at points on the person and background at points off it: a reference whose
channel, polarity, orientation or size went wrong fails there, before any comparison.

    pictures.py OUTDIR [NAME...]             (default: every picture)
    pictures.py --check OUTDIR MASK_DIR      (every picture)

astronaut     python3-skimage: Eileen Collins, NASA portrait (public domain); head and shoulders
grace_hopper  python-matplotlib-data: Grace Hopper, US Navy portrait (public domain); head and
              upper body
footballer    opencv-doc: a footballer kicking, the whole body from head to boots, arms spread
              (OpenCV's sample data, shipped by Debian under OpenCV's BSD-3-Clause licence)
pedestrians   opencv-doc: frame 100 of OpenCV's pedestrian clip vtest.avi (same licence), cut to
              the group in the middle (200 x 160, scaled to 400 x 320): people standing and
              walking, whole bodies, the tallest two thirds of the picture's height
"""
import os
import subprocess
import sys

from PIL import Image

OPENCV_DATA = "/usr/share/doc/opencv-doc/examples/data"

# name: (Debian package, file, how to cut it out: None or (video frame, crop w, h, x, y)); a cut
# is scaled up twice (Lanczos), so that the network's mask is upsampled to every picture, as
# it is to a camera's frame.
PICTURES = {
    "astronaut": ("python3-skimage", "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
                  None),
    "grace_hopper": ("python-matplotlib-data",
                     "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", None),
    "footballer": ("opencv-doc", OPENCV_DATA + "/messi5.jpg", None),
    "pedestrians": ("opencv-doc", OPENCV_DATA + "/vtest.avi", (100, 200, 160, 310, 130)),
}


# Points (x, y as fractions of the picture) on each person and off, checked against a mask.
ON_PERSON = {
    "astronaut": [(0.43, 0.2), (0.3, 0.6)],
    "grace_hopper": [(0.5, 0.5), (0.5, 0.9)],
    "footballer": [(0.44, 0.5), (0.55, 0.75)],
    "pedestrians": [(0.25, 0.65), (0.425, 0.45)],
}
OFF_PERSON = {
    "astronaut": [(0.05, 0.05), (0.85, 0.2)],
    "grace_hopper": [(0.05, 0.3), (0.95, 0.3)],
    "footballer": [(0.1, 0.1), (0.9, 0.5)],
    "pedestrians": [(0.1, 0.9), (0.7, 0.1)],
}


def check_masks(picture_dir, mask_dir):
    import numpy as np

    bad = []
    for name in PICTURES:
        picture = Image.open(os.path.join(picture_dir, name + ".png"))
        mask = np.asarray(Image.open(os.path.join(mask_dir, name + ".png")).convert("L"))
        if (mask.shape[1], mask.shape[0]) != picture.size:
            bad.append(f"{name}: mask {mask.shape[1]}x{mask.shape[0]}, picture "
                       f"{picture.size[0]}x{picture.size[1]}")
            continue
        h, w = mask.shape
        for points, person in ((ON_PERSON[name], True), (OFF_PERSON[name], False)):
            for x, y in points:
                value = mask[int(y * h), int(x * w)]
                if (value >= 128) != person:
                    where = "on" if person else "off"
                    bad.append(f"{name}: mask {value} at ({x}, {y}), a point {where} the person")
    for line in bad:
        print(f"pictures: {mask_dir}: {line}", file=sys.stderr)
    return not bad


def write_picture(name, out_dir):
    package, source, cut = PICTURES[name]
    if not os.path.isfile(source):
        sys.exit(f"pictures: {source} is missing: install Debian's {package} "
                 "(scripts/setup.sh does)")
    target = os.path.join(out_dir, name + ".png")
    if cut is None:
        Image.open(source).convert("RGB").save(target)
        return
    frame, w, h, x, y = cut
    raw = target + ".frame.png"
    filters = f"select=eq(n\\,{frame}),crop={w}:{h}:{x}:{y},scale={2 * w}:{2 * h}:flags=lanczos"
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", source, "-vf", filters,
                    "-frames:v", "1", raw], check=True)
    Image.open(raw).convert("RGB").save(target)
    os.remove(raw)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if sys.argv[1] == "--check":
        if len(sys.argv) != 4:
            sys.exit(__doc__)
        sys.exit(0 if check_masks(sys.argv[2], sys.argv[3]) else 1)
    out_dir = sys.argv[1]
    names = sys.argv[2:] or list(PICTURES)
    for name in names:
        if name not in PICTURES:
            sys.exit(f"pictures: no picture {name} (known: {', '.join(PICTURES)})")
    os.makedirs(out_dir, exist_ok=True)
    for name in names:
        write_picture(name, out_dir)
        print(name)


if __name__ == "__main__":
    main()
