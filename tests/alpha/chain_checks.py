#!/usr/bin/env python3
"""What the matte does for the ripple downstream, measured on two renders of the same chain.

    chain_checks.py debris NONE_DIR MATERIAL_DIR FIRST LAST MIN_FRACTION
        The frames FIRST..LAST (f_%04d.png) with a debris material differ from those with Material
        None by more than 8 levels on at least MIN_FRACTION of the pixels, on average: the debris
        shows.
    chain_checks.py rings OFF_DIR ON_DIR MATTE_DIR FIRST LAST MIN_ON_PERSON
        Of the pixels that the ripple changes (ON against OFF, more than 16 levels), at least
        MIN_ON_PERSON on average lie on the person: the matte's alpha (MATTE_DIR, the matte
        plug-in's own output) cut at 0.5 and grown by 8 % of the frame's height, in this frame
        or the two before (the ripple's blobs come from a readback picked up a frame or two
        later). The frames must have the frame's centre off the person, where rings around one
        blob of the whole frame would sit, or the check proves nothing and fails saying so.

Renders differ between runs wherever the plug-in picks up a readback a frame earlier or later,
so these are fractions over several frames, not exact comparisons. Prints the figures; exits 1
when a check fails.
"""
import os
import sys

import numpy as np
from PIL import Image, ImageFilter


def frame(directory, index):
    return np.asarray(Image.open(os.path.join(directory, f"f_{index:04d}.png")).convert("RGBA"),
                      dtype=np.float64)


def premultiplied(rgba):
    return np.dstack([rgba[..., :3] * rgba[..., 3:] / 255.0, rgba[..., 3]])


def changed(a, b, levels):
    return np.abs(premultiplied(a) - premultiplied(b)).max(axis=2) > levels


def person(matte_dir, index, lag=2):
    """The matte cut at 0.5 in frames index - lag .. index, grown by 8 % of the frame's height: a
    blob's centre may fall just off a concave silhouette (between the head and a shoulder), and
    is still the person's."""
    union = None
    for i in range(max(0, index - lag), index + 1):
        alpha = Image.open(os.path.join(matte_dir, f"f_{i:04d}.png")).convert("RGBA")
        cut = np.asarray(alpha.getchannel("A")) >= 128
        union = cut if union is None else union | cut
    grow = max(1, int(0.08 * union.shape[0]))
    grown = Image.fromarray((union * 255).astype(np.uint8)).filter(
        ImageFilter.MaxFilter(2 * grow + 1))
    return np.asarray(grown) > 0


def check_debris(none_dir, material_dir, first, last, min_fraction):
    fractions = [np.mean(changed(frame(none_dir, i), frame(material_dir, i), 8))
                 for i in range(first, last + 1)]
    mean = float(np.mean(fractions))
    print(f"debris: {mean:.4f} of the pixels differ from Material None on frames {first}..{last} "
          f"(at least {min_fraction})")
    return mean >= min_fraction


def check_rings(off_dir, on_dir, matte_dir, first, last, min_on_person):
    shares = []
    for i in range(first, last + 1):
        on_person = person(matte_dir, i)
        h, w = on_person.shape
        if on_person[h // 2, w // 2]:
            print(f"rings: frame {i} has its centre on the person: the clip does not tell rings "
                  "on the person from rings around the whole frame", file=sys.stderr)
            return False
        moved = changed(frame(off_dir, i), frame(on_dir, i), 16)
        if np.count_nonzero(moved) == 0:
            print(f"rings: frame {i}: the ripple changes nothing", file=sys.stderr)
            return False
        shares.append(np.count_nonzero(moved & on_person) / np.count_nonzero(moved))
    mean = float(np.mean(shares))
    print(f"rings: {mean:.3f} of what the ripple changes lies on the person on frames "
          f"{first}..{last} (at least {min_on_person}; per frame "
          f"{' '.join(f'{s:.2f}' for s in shares)})")
    return mean >= min_on_person


def main():
    args = sys.argv[1:]
    if len(args) == 6 and args[0] == "debris":
        ok = check_debris(args[1], args[2], int(args[3]), int(args[4]), float(args[5]))
    elif len(args) == 7 and args[0] == "rings":
        ok = check_rings(args[1], args[2], args[3], int(args[4]), int(args[5]), float(args[6]))
    else:
        sys.exit(__doc__)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
