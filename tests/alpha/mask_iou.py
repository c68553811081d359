#!/usr/bin/env python3
"""Compares person masks: intersection over union of the masks cut at 0.5, and the mean absolute
difference of their values.

    mask_iou.py [--min IOU] [--max-mad D] [--label TEXT] REFERENCE_DIR CANDIDATE_DIR NAME...

Each NAME.png in the two folders is read as a mask in 0..1: the alpha channel of a picture that
has one (zulhost writes the matte there), else the grey value; 8- and 16-bit PNGs alike. A
candidate of another size than its reference (a mask at the network's own size) is resized to it
bilinearly with half-pixel centres. Prints one line per picture; exits 1 when a picture's IoU is
below --min (default 0, no bound) or its mean absolute difference above --max-mad (default 1, no
bound), 2 when a file is missing or unreadable.
"""
import argparse
import os
import sys

import numpy as np
from PIL import Image


def read_mask(path):
    image = Image.open(path)
    if image.mode in ("RGBA", "LA", "PA"):
        values = np.asarray(image.getchannel("A"), dtype=np.float64) / 255.0
    elif image.mode in ("I;16", "I;16B", "I"):
        values = np.asarray(image, dtype=np.float64) / 65535.0
    elif image.mode == "F":
        values = np.asarray(image, dtype=np.float64)
    else:
        values = np.asarray(image.convert("L"), dtype=np.float64) / 255.0
    return values


def resized(values, shape):
    if values.shape == shape:
        return values
    image = Image.fromarray(values.astype(np.float32), mode="F")
    return np.asarray(image.resize((shape[1], shape[0]), Image.BILINEAR), dtype=np.float64)


def compare(reference, candidate):
    """(IoU of the masks cut at 0.5, mean absolute difference); two empty masks agree fully."""
    a = reference >= 0.5
    b = candidate >= 0.5
    union = np.count_nonzero(a | b)
    iou = np.count_nonzero(a & b) / union if union else 1.0
    return iou, float(np.mean(np.abs(reference - candidate)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--min", type=float, default=0.0, help="lowest IoU that passes")
    parser.add_argument("--max-mad", type=float, default=1.0,
                        help="highest mean absolute difference that passes")
    parser.add_argument("--label", default="", help="printed before each line")
    parser.add_argument("reference_dir")
    parser.add_argument("candidate_dir")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()

    failed = False
    for name in args.names:
        paths = [os.path.join(d, name + ".png") for d in (args.reference_dir, args.candidate_dir)]
        try:
            reference, candidate = (read_mask(p) for p in paths)
        except (OSError, ValueError) as e:
            print(f"mask_iou: {e}", file=sys.stderr)
            sys.exit(2)
        note = ""
        if candidate.shape != reference.shape:
            note = f" (candidate {candidate.shape[1]}x{candidate.shape[0]} resized)"
            candidate = resized(candidate, reference.shape)
        iou, mad = compare(reference, candidate)
        verdict = "ok"
        if iou < args.min:
            verdict = f"IoU BELOW {args.min:.3f}"
        elif mad > args.max_mad:
            verdict = f"DIFFERENCE ABOVE {args.max_mad:.4f}"
        prefix = f"{args.label} " if args.label else ""
        print(f"{prefix}{name}: IoU {iou:.4f}, mean abs diff {mad:.4f}, person "
              f"{np.mean(reference >= 0.5):.3f} / {np.mean(candidate >= 0.5):.3f} "
              f"of the frame {verdict}{note}")
        failed = failed or verdict != "ok"
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
