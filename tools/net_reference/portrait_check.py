#!/usr/bin/env python3
"""Checks zul_net_reference's mask of a portrait: grace_hopper.jpg (matplotlib's sample data,
512 x 600, a head-and-shoulders portrait on a dark background) must give a person-shaped mask,
the face and the shoulders in, the top corners out.

    portrait_check.py ZUL_NET_REFERENCE PICTURE WORK_DIR
"""

import os
import struct
import subprocess
import sys

# (x, y, inside) in the picture's pixels, rows top-down.
PROBES = [(256, 170, True),   # the face
          (256, 90, True),    # the hair
          (256, 520, True),   # the chest
          (100, 520, True),   # the left shoulder
          (20, 20, False), (490, 20, False),  # the background at the top corners
          (60, 200, False), (460, 200, False)]  # beside the head


def main():
    tool, picture, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    failures = []
    for model in ("general", "landscape"):
        png = os.path.join(work, "hopper_%s.png" % model)
        raw = os.path.join(work, "hopper_%s.f32" % model)
        run = subprocess.run([tool, "--model", model, "--full", "--raw", raw, picture, png],
                             capture_output=True, text=True)
        print(run.stdout.strip())
        if run.returncode != 0:
            failures.append("%s: zul_net_reference failed: %s" % (model, run.stderr.strip()))
            continue
        with open(raw, "rb") as f:
            data = f.read()
        width, height = 512, 600
        if len(data) != 4 * width * height:
            failures.append("%s: the mask holds %d bytes, not %d x %d floats"
                            % (model, len(data), width, height))
            continue
        mask = struct.unpack("<%df" % (width * height), data)
        for x, y, inside in PROBES:
            v = mask[y * width + x]
            if (v > 0.5) != inside:
                failures.append("%s: the mask at (%d, %d) is %.3f, the probe is %s the person"
                                % (model, x, y, v, "inside" if inside else "outside"))
        share = sum(v > 0.5 for v in mask) / len(mask)
        if not 0.45 < share < 0.70:
            failures.append("%s: %.1f %% of the picture is in the mask, not 45-70 %%"
                            % (model, 100 * share))
    for f in failures:
        print(f)
    total = 2 * (len(PROBES) + 1)
    print("portrait check: %d of %d hold" % (total - len(failures), total))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
