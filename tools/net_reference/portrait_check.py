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


def run_tool(tool, picture, work, name, *args):
    """The mask of `picture` as floats, or a failure message."""
    png = os.path.join(work, name + ".png")
    raw = os.path.join(work, name + ".f32")
    run = subprocess.run([tool, *args, "--raw", raw, picture, png], capture_output=True,
                         text=True)
    print(run.stdout.strip())
    if run.returncode != 0:
        return None, "%s: zul_net_reference failed: %s" % (name, run.stderr.strip())
    with open(raw, "rb") as f:
        data = f.read()
    return struct.unpack("<%df" % (len(data) // 4), data), None


def main():
    tool, picture, work = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    failures = []
    checks = 0
    for model in ("general", "landscape"):
        mask, failure = run_tool(tool, picture, work, model + "_full", "--model", model, "--full")
        checks += len(PROBES) + 1
        if failure:
            failures.append(failure)
            continue
        width, height = 512, 600
        if len(mask) != width * height:
            failures.append("%s: the mask holds %d values, not %d x %d"
                            % (model, len(mask), width, height))
            continue
        for x, y, inside in PROBES:
            v = mask[y * width + x]
            if (v > 0.5) != inside:
                failures.append("%s: the mask at (%d, %d) is %.3f, the probe is %s the person"
                                % (model, x, y, v, "inside" if inside else "outside"))
        share = sum(v > 0.5 for v in mask) / len(mask)
        if not 0.45 < share < 0.70:
            failures.append("%s: %.1f %% of the picture is in the mask, not 45-70 %%"
                            % (model, 100 * share))

        # Float16 storage between layers, as the GPU engine keeps its tensors, moves the mask
        # (at the model's size) by far less than the GPU's tolerance of 0.002 on average.
        checks += 1
        exact, failure = run_tool(tool, picture, work, model, "--model", model)
        half, failure2 = run_tool(tool, picture, work, model + "_half", "--model", model,
                                  "--half")
        if failure or failure2:
            failures.append(failure or failure2)
            continue
        diffs = [abs(a - b) for a, b in zip(exact, half)]
        mad = sum(diffs) / len(diffs)
        print("%s: float16 storage moves the mask by %.5f on average, %.4f at most"
              % (model, mad, max(diffs)))
        if mad > 0.001:
            failures.append("%s: float16 storage moves the mask by %.5f on average" % (model, mad))
    for f in failures:
        print(f)
    print("portrait check: %d of %d hold" % (checks - len(failures), checks))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
