#!/usr/bin/env python3
"""zulhost render as a media tool, against what ffprobe and ffmpeg read back.

    media_table.py ZULHOST PASSTHROUGH FAULTY_PROGRAM_BOUND WORK_DIR

Clips are made at test time with ffmpeg's lavfi sources, small and short. The cases: the input's
own frame rate kept; a clip's sound carried along in step and cut to the rendered length; each
codec decoded back to the rendered frames (alpha included) within its loss; --fit on a 4:3 clip
in a 16:9 output; SIGINT and SIGTERM after a few frames, and a failure mid-render, leave a file
that plays with the frames made.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import time

ZULHOST, PASSTHROUGH, FAULTY, WORK = sys.argv[1:5]


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


def ffmpeg(*args):
    r = run(["ffmpeg", "-v", "error", "-nostdin", "-y"] + list(args))
    if r.returncode != 0:
        raise RuntimeError("ffmpeg %s: %s" % (" ".join(args), r.stderr))


def render(*args, plugin=None):
    r = run([ZULHOST, "render", plugin or PASSTHROUGH, "--progress", "none"] + list(args))
    return r.returncode, r.stderr


def path(name):
    return os.path.join(WORK, name)


def streams(file):
    r = run(["ffprobe", "-v", "error", "-show_entries",
             "stream=codec_type,codec_name,codec_tag_string,r_frame_rate,pix_fmt:stream_tags",
             "-of", "json", file])
    return json.loads(r.stdout or "{}").get("streams", [])


def stream(file, kind):
    return next((s for s in streams(file) if s["codec_type"] == kind), None)


def decoder(file):
    # ffmpeg's own VP9 decoder drops the alpha plane; libvpx reads it.
    return ["-c:v", "libvpx-vp9"] if file.endswith(".webm") else []


def count_frames(file):
    r = run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
             "stream=nb_read_frames", "-of", "csv=p=0"] + decoder(file) + [file])
    return int(r.stdout.strip() or -1) if r.returncode == 0 else -1


def span(file, kind):
    """First and last moment of a stream's packets, in seconds."""
    r = run(["ffprobe", "-v", "error", "-select_streams", kind + ":0", "-show_entries",
             "packet=pts_time,duration_time", "-of", "csv=p=0", file])
    times = []
    for line in r.stdout.split():
        pts, dur = (line.split(",") + ["0"])[:2]
        if pts not in ("", "N/A"):
            times.append((float(pts), float(dur) if dur not in ("", "N/A") else 0.0))
    if not times:
        return None
    times.sort()
    return times[0][0], times[-1][0] + times[-1][1]


def pixel(file, x, y):
    """The RGBA of one pixel of the first frame (straight alpha, as decoded)."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-nostdin"] + decoder(file) +
                       ["-i", file, "-frames:v", "1", "-vf", "crop=2:2:%d:%d" % (x, y),
                        "-f", "rawvideo", "-pix_fmt", "rgba", "-"], stdout=subprocess.PIPE)
    return tuple(r.stdout[:4])


def compare(a, b, tolerance, fraction):
    r = run([ZULHOST, "compare", a, b, "--tolerance", str(tolerance), "--max-fraction",
             str(fraction)])
    return r.returncode == 0, r.stdout.strip() + r.stderr.strip()


# ---- the clips ------------------------------------------------------------------------------

def make_clips():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    for name, rate in (("r10", "10"), ("r25", "25"), ("r2997", "30000/1001")):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=%s:duration=1" % rate,
               "-pix_fmt", "yuv420p", path(name + ".mp4"))
    # 2 s at 25 fps with a tone: AAC in an mp4, PCM in a mov (which mp4 cannot take as it is).
    for name, codec in (("sound.mp4", "aac"), ("sound_pcm.mov", "pcm_s16le")):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:duration=2", "-f", "lavfi",
               "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-pix_fmt", "yuv420p",
               "-c:a", codec, "-shortest", path(name))
    # A long clip with sound to stop early.
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=60", "-f", "lavfi",
           "-i", "sine=frequency=440:duration=60", "-pix_fmt", "yuv420p", "-c:a", "aac",
           "-shortest", path("long.mp4"))
    # Five frames with a smooth picture and alpha growing from left to right, and the same
    # frames opaque, as PNG sequences.
    os.makedirs(path("alpha"), exist_ok=True)
    os.makedirs(path("opaque"), exist_ok=True)
    src = "gradients=size=64x48:rate=25:duration=0.2:speed=0.05:seed=3"
    ffmpeg("-f", "lavfi", "-i", src, "-vf", "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
           "a='clip(X*4,0,255)'", "-start_number", "0", path("alpha/in_%02d.png"))
    ffmpeg("-f", "lavfi", "-i", src, "-pix_fmt", "rgb24", "-start_number", "0",
           path("opaque/in_%02d.png"))
    # 4:3 with a red band over the top eighth, blue below: as a clip and as one picture.
    band = "color=c=blue:size=64x48:rate=25:duration=0.2,drawbox=x=0:y=0:w=64:h=6:color=red:t=fill"
    ffmpeg("-f", "lavfi", "-i", band, "-pix_fmt", "yuv444p", "-c:v", "libx264", "-crf", "0",
           path("band.mp4"))
    ffmpeg("-f", "lavfi", "-i", band, "-frames:v", "1", path("band.png"))
    # Eight frames, the sixth not a PNG.
    os.makedirs(path("broken"), exist_ok=True)
    ffmpeg("-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "8",
           "-start_number", "0", path("broken/in_%02d.png"))
    with open(path("broken/in_05.png"), "w") as f:
        f.write("not a picture")


# ---- the cases ------------------------------------------------------------------------------

def rate_case(clip, want_rate, want_frames, banner, *extra):
    out = "rate_%s%s.mp4" % (clip, "_".join(extra).replace("-", ""))
    return rate_case_from(path(clip + ".mp4"), out, want_rate, want_frames, banner, *extra)


def sequence_rate_case():
    """A 10 fps clip written as a PNG sequence and rendered again keeps its 10 fps."""
    seq = path("seq10/f_%03d.png")
    code, err = render("--input", path("r10.mp4"), "--output", seq)
    if code != 0:
        return ["exit %d: %s" % (code, err)]
    return rate_case_from(seq, "rate_seq10.mp4", "10/1", 10, "PNG sequence, 10 fps")


def rate_case_from(source, output, want_rate, want_frames, banner, *extra):
    out = path(output)
    code, err = render("--input", source, "--output", out, *extra)
    if code != 0:
        return ["exit %d: %s" % (code, err)]
    problems = []
    s = stream(out, "video")
    if s["r_frame_rate"] != want_rate:
        problems.append("rate %s, want %s" % (s["r_frame_rate"], want_rate))
    n = count_frames(out)
    if abs(n - want_frames) > 1:
        problems.append("%d frames, want %d" % (n, want_frames))
    if banner not in err:
        problems.append("the banner does not say %r:\n%s" % (banner, err))
    return problems


def sound_case(clip, output, want_audio, frames=None, *extra):
    out = path("out_" + output)
    args = ["--input", path(clip), "--output", out] + list(extra)
    if frames:
        args += ["--frames", str(frames)]
    code, err = render(*args)
    if code != 0:
        return ["exit %d: %s" % (code, err)]
    problems = []
    a = stream(out, "audio")
    if want_audio is None:
        return ["has sound after --no-audio"] if a else []
    if not a:
        return ["no sound in %s:\n%s" % (out, err)]
    if a["codec_name"] != want_audio:
        problems.append("sound %s, want %s" % (a["codec_name"], want_audio))
    frame = 1.0 / 25
    v, s = span(out, "v"), span(out, "a")
    want_length = (frames or 50) * frame
    if abs((v[1] - v[0]) - want_length) > frame / 2:
        problems.append("video %.3f s long, want %.3f" % (v[1] - v[0], want_length))
    if abs(s[0] - v[0]) > frame or abs(s[1] - v[1]) > frame:
        problems.append("sound %.3f..%.3f s, video %.3f..%.3f s" % (s + v))
    return problems


# codec, container, alpha, tolerance (levels), pixels allowed over it, codec tag or name
CODECS = [
    ("h264", "mp4", False, 10, 0.01, "avc1"),
    ("prores4444", "mov", True, 3, 0.0, "ap4h"),
    ("hap", "mov", False, 8, 0.01, "Hap1"),
    ("hap-alpha", "mov", True, 8, 0.01, "Hap5"),
    ("hap-q", "mov", False, 8, 0.01, "HapY"),
    ("png", "mov", True, 0, 0.0, "png"),
    ("ffv1", "mkv", True, 0, 0.0, "ffv1"),
    ("vp9", "webm", True, 10, 0.01, "vp9"),
]


def codec_case(codec, ext, alpha, tolerance, fraction, tag):
    kind = "alpha" if alpha else "opaque"
    source = path(kind + "/in_%02d.png")
    reference = path("ref_%s/f_%%02d.png" % kind)
    if not os.path.exists(reference % 0):
        code, err = render("--input", source, "--output", reference)
        if code != 0:
            return ["reference render: exit %d: %s" % (code, err)]
    out = path("codec_%s.%s" % (codec, ext))
    args = ["--input", source, "--output", out]
    if codec != {"mp4": "h264", "mov": "prores4444", "mkv": "ffv1", "webm": "vp9"}.get(ext):
        args += ["--codec", codec]
    code, err = render(*args)
    if code != 0:
        return ["exit %d: %s" % (code, err)]
    s = stream(out, "video")
    problems = []
    if tag not in (s.get("codec_tag_string"), s.get("codec_name")):
        problems.append("stream %s/%s, want %s" % (s.get("codec_name"),
                                                    s.get("codec_tag_string"), tag))
    decoded = path("decoded_%s" % codec)
    os.makedirs(decoded, exist_ok=True)
    ffmpeg(*(decoder(out) + ["-i", out, "-pix_fmt", "rgba", "-start_number", "0",
                             os.path.join(decoded, "f_%02d.png")]))
    frames = sorted(os.listdir(decoded))
    if len(frames) != 5:
        problems.append("%d frames decoded, want 5" % len(frames))
    for i in range(min(5, len(frames))):
        same, text = compare(reference % i, os.path.join(decoded, "f_%02d.png" % i), tolerance,
                             fraction)
        if not same:
            problems.append("frame %d: %s" % (i, text))
    if alpha and pixel(out, 2, 20)[3] > 16:
        problems.append("no alpha at the left edge: %s" % (pixel(out, 2, 20),))
    return problems


def fit_case(source, mode, want):
    """want: pixel (x, y) -> 'clear' (alpha 0), 'red' or 'blue' (opaque)."""
    out = path("fit_%s_%s/f_%%d.png" % (os.path.basename(source).replace(".", "_"), mode))
    code, err = render("--input", path(source), "--size", "128x72", "--fit", mode, "--frames",
                       "1", "--output", out)
    if code != 0:
        return ["exit %d: %s" % (code, err)]
    problems = []
    if mode != "stretch" and "fit %s" % mode not in err:
        problems.append("the banner does not name the fit:\n" + err)
    for (x, y), colour in want.items():
        r, g, b, a = pixel(out % 0, x, y)
        ok = {"clear": a == 0, "red": a == 255 and r > 200 and b < 60,
              "blue": a == 255 and b > 200 and r < 60}[colour]
        if not ok:
            problems.append("pixel %d,%d is %s, want %s" % (x, y, (r, g, b, a), colour))
    return problems


def stop_case(sig, output, want_code):
    out = path(output)
    proc = subprocess.Popen([ZULHOST, "render", PASSTHROUGH, "--input", path("long.mp4"),
                             "--size", "1280x960", "--progress", "none", "--output", out],
                            stderr=subprocess.PIPE, text=True)
    time.sleep(2.5)
    proc.send_signal(sig)
    try:
        _, err = proc.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        proc.kill()
        return ["still running 60 s after the signal"]
    problems = []
    if proc.returncode != want_code:
        problems.append("exit %d, want %d" % (proc.returncode, want_code))
    said = [l for l in err.splitlines() if "stopped after" in l]
    if not said:
        return problems + ["no 'stopped after' line:\n" + err]
    n = int(said[0].split("stopped after ")[1].split()[0])
    if not said[0].split("stopped after ")[1].startswith("%d of 1800 frames" % n):
        problems.append("the line does not name the total: " + said[0])
    if n == 0 or n >= 1800:
        problems.append("stopped after %d frames" % n)
    got = count_frames(out)
    if got != n:
        problems.append("the file plays %d frames, want %d" % (got, n))
    v, s = span(out, "v"), span(out, "a")
    if not s or abs(s[1] - v[1]) > 1.0 / 30:
        problems.append("sound %s, video %s" % (s, v))
    return problems


def failure_case():
    out = path("broken.mp4")
    code, err = render("--input", path("broken/in_%02d.png"), "--output", out)
    problems = []
    if code != 1:
        problems.append("exit %d, want 1" % code)
    if "failed after 5 of 8 frames" not in err:
        problems.append("does not say where it failed:\n" + err)
    if count_frames(out) != 5:
        problems.append("the file plays %d frames, want 5" % count_frames(out))
    return problems


def strict_case():
    out = path("strict.mp4")
    code, err = render("--strict", "--output", out, plugin=FAULTY)
    problems = []
    if code != 1:
        problems.append("exit %d, want 1" % code)
    # Broken at the first frame: nothing to play, so no file that looks like a video.
    if os.path.exists(out) and count_frames(out) <= 0:
        problems.append("left %s with no frame (%d bytes)" % (out, os.path.getsize(out)))
    if "not written" not in err and "holds the" not in err:
        problems.append("does not say what became of the output:\n" + err)
    return problems


def codec_list_case():
    r = run([ZULHOST, "render", "--list-codecs"])
    problems = [] if r.returncode == 0 else ["exit %d" % r.returncode]
    for codec in CODECS:
        line = next((l for l in r.stdout.splitlines() if l.startswith(codec[0] + " ")), "")
        if not line.rstrip().endswith("yes"):
            problems.append("%s: %r" % (codec[0], line))
    code, err = render("--output", path("x.mp4"), "--codec", "hap")
    if code == 0 or "goes in .mov" not in err:
        problems.append("hap in .mp4: exit %d, %s" % (code, err.strip()))
    return problems


CASES = (
    [("rate %s kept" % r, rate_case, (c, r, n, b)) for c, r, n, b in (
        ("r10", "10/1", 10, "10 fps"), ("r25", "25/1", 25, "25 fps"),
        ("r2997", "30000/1001", 30, "29.97 fps"))] +
    [("--fps 50 on a 25 fps clip", rate_case, ("r25", "50/1", 50, "resampled", "--fps", "50")),
     ("rate kept through a PNG sequence", sequence_rate_case, ())] +
    [("sound: " + o, sound_case, (c, o, a, f) + x) for c, o, a, f, x in (
        ("sound.mp4", "sound.mp4", "aac", None, ()),
        ("sound.mp4", "sound_hap.mov", "aac", None, ("--codec", "hap-alpha")),
        ("sound.mp4", "sound.webm", "opus", None, ()),
        ("sound_pcm.mov", "sound_pcm.mp4", "aac", None, ()),
        ("sound.mp4", "sound_cut.mkv", "aac", 20, ()),
        ("sound.mp4", "sound_none.mp4", None, None, ("--no-audio",)))] +
    [("codec " + c[0], codec_case, c) for c in CODECS] +
    [("fit %s, %s" % (m, s), fit_case, (s, m, w)) for s in ("band.mp4", "band.png") for m, w in (
        ("contain", {(8, 36): "clear", (120, 36): "clear", (64, 2): "red", (64, 40): "blue"}),
        ("cover", {(8, 36): "blue", (120, 36): "blue", (64, 4): "blue", (64, 68): "blue"}),
        ("stretch", {(8, 36): "blue", (2, 2): "red", (64, 40): "blue"}))] +
    [("SIGINT", stop_case, (signal.SIGINT, "stopped.mp4", 130)),
     ("SIGTERM", stop_case, (signal.SIGTERM, "stopped.mov", 143)),
     ("failure mid-render", failure_case, ()),
     ("--strict failure", strict_case, ()),
     ("--list-codecs", codec_list_case, ())])


def main():
    make_clips()
    only = os.environ.get("MEDIA_CASE", "")
    failed = 0
    for name, case, args in CASES:
        if only and only not in name:
            continue
        problems = case(*args)
        print(("ok      " if not problems else "FAILED  ") + name)
        for p in problems:
            print("        " + p.replace("\n", "\n        | "))
        failed += bool(problems)
    print("%d passed, %d failed" % (len([c for c in CASES if only in c[0]]) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
