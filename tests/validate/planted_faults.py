#!/usr/bin/env python3
"""The validator against plug-ins with planted faults (faulty_plugin.cpp), each held to the
verdict fixtures.json gives it.

    planted_faults.py ZULHOST FIXTURE_DIR OUT_DIR [--wine] [--only NAME ...]

Every fixture's run must end normally with its exit code (never a signal), fail exactly its
groups, and hold its findings in their classes; a crash or hang must be reported with the call
it happened in. With --wine, ZULHOST is the Windows zulhost.exe run under wine (WINEPREFIX,
DISPLAY set by the caller) on the fixtures marked for wine, with only their wine groups.
"""
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def load_fixtures():
    with open(os.path.join(HERE, "fixtures.json")) as f:
        return json.load(f)["fixtures"]


def run(command, wine):
    if wine:
        command = ["wine"] + command
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                          errors="replace")


def check(fx, zulhost, fixtures, out, wine):
    name = fx["name"]
    plugin = os.path.join(fixtures, "faulty_%s.%s" % (name, "dll" if wine else "so"))
    report = os.path.join(out, fx.get("run", name) + ".json")
    if os.path.exists(report):
        os.remove(report)
    groups = fx["wine"] if wine else fx.get("groups", [])
    # A short time-out: the hang costs seconds, not the default 20.
    command = [zulhost, "validate", plugin, "--level", str(fx["level"]), "--call-timeout",
               "5" if wine else "3", "--report", report]
    for g in groups:
        command += ["--group", str(g)]
    command += fx.get("args", [])
    result = run(command, wine)
    with open(os.path.join(out, fx.get("run", name) + ".txt"), "w") as f:
        f.write(result.stdout)
    problems = []
    if result.returncode != fx["exit"]:
        problems.append("exit code %d, want %d" % (result.returncode, fx["exit"]))
    try:
        with open(report) as f:
            data = json.load(f)
    except (OSError, ValueError) as e:
        return problems + ["no JSON report: %s" % e], result
    want_failed = set(fx["failed"]) & set(groups) if groups else set(fx["failed"])
    failed = {g["number"] for g in data["groups"] if g["verdict"] == "failed"}
    if failed != want_failed:
        problems.append("failed groups %s, want %s" % (sorted(failed), sorted(want_failed)))
    if not groups and len(data["groups"]) != 8:
        problems.append("%d groups in the report, want 8" % len(data["groups"]))
    if data["exit_code"] != fx["exit"] or data["passed"] != (fx["exit"] == 0):
        problems.append("the report says exit code %s, passed %s" % (data["exit_code"],
                                                                    data["passed"]))
    skipped = {g["number"] for g in data["groups"] if g["verdict"] == "skipped"}
    if skipped != set(fx.get("skipped", [])):
        problems.append("skipped groups %s, want %s" % (sorted(skipped), fx.get("skipped", [])))
    if "--random-order" in fx.get("args", []) and sorted(data["order"]) != list(range(1, 9)):
        problems.append("the order %s is not the 8 groups" % data["order"])
    findings = [f for g in data["groups"] for f in g["failures"]]
    for cls, text in fx.get("findings", []):
        if not any(f["class"] == cls and text in f["what"] for f in findings):
            problems.append("no %s finding holds %r" % (cls, text))
    fails = [f for f in findings if f["class"] == "fail"]
    if fx["exit"] == 0 and fails:
        problems.append("failures in a run that must pass: %s" % fails[0]["what"])
    if fails and not fails[0]["steps"]:
        problems.append("the first failure has no steps to reproduce it")
    if "last_call" in fx and not (fails and fx["last_call"] in fails[0]["last_call"]):
        problems.append("the first failure's last call is %r, want %r"
                        % (fails[0]["last_call"] if fails else None, fx["last_call"]))
    if "plugin_log" in fx and not any(fx["plugin_log"] in line
                                      for f in findings for line in f["plugin_log"]):
        problems.append("no finding's plug-in log holds %r" % fx["plugin_log"])
    if "warn" in fx:
        group, warning = fx["warn"]
        g = [g for g in data["groups"] if g["number"] == group]
        if not g or not any(warning in w for w in g[0]["warnings"]):
            problems.append("group %d does not warn %r" % (group, warning))
    # One root cause seen in several groups is reported once, with the groups it came from.
    if len(want_failed) > 1:
        kinds = [f["what"] for f in fails]
        if len(set(kinds)) != len(kinds):
            problems.append("a failure is reported more than once: %s" % kinds)
        if fails and len(fails[0]["groups"]) < 2:
            problems.append("the first failure names only groups %s" % fails[0]["groups"])
    if "info" in fx:
        crash = "abort" if wine else "SIGABRT"
        want = fx["info"].replace("{crash}", crash)
        info = run([zulhost, "info", plugin], wine)
        if info.returncode != 1 or want not in info.stderr:
            problems.append("info exited %d saying %r, want 1 and %r"
                            % (info.returncode, info.stderr.strip()[-300:], want))
    return problems, result


def check_environment(zulhost, fixtures, out):
    """No GL context (here: EGL finds no driver): every group that needs one says so, and the
    validator ends with 3, never as a plug-in failure."""
    report = os.path.join(out, "no_gl_context.json")
    env = dict(os.environ, __EGL_VENDOR_LIBRARY_FILENAMES="/nonexistent/egl_vendor.json")
    result = subprocess.run([zulhost, "validate", os.path.join(fixtures, "faulty_none.so"),
                             "--level", "1", "--report", report], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, env=env)
    problems = []
    if result.returncode != 3:
        problems.append("exit code %d, want 3" % result.returncode)
    with open(report) as f:
        data = json.load(f)
    verdicts = {g["number"]: g["verdict"] for g in data["groups"]}
    if verdicts.get(1) != "passed" or any(verdicts[n] != "environment" for n in range(2, 9)):
        problems.append("verdicts %s, want group 1 passed and the others environment" % verdicts)
    if "no OpenGL 4.1 core context" not in result.stdout.splitlines()[-1]:
        problems.append("the last line does not say why: %r" % result.stdout.splitlines()[-1])
    return problems, result


def main():
    args = sys.argv[1:]
    wine = "--wine" in args
    only = [args[i + 1] for i, a in enumerate(args) if a == "--only"]
    zulhost, fixtures, out = args[0], args[1], args[2]
    os.makedirs(out, exist_ok=True)
    cases = []
    for fx in load_fixtures():
        if (wine and "wine" not in fx) or (only and fx["name"] not in only):
            continue
        cases.append(fx)
        for k, also in enumerate([] if wine else fx.get("also", [])):
            variant = dict(fx, **also)
            variant["run"] = "%s_%d" % (fx["name"], k + 1)
            for key in ("findings", "last_call", "plugin_log", "warn", "info"):
                variant.pop(key, None)
            cases.append(variant)
    failures = []
    for fx in cases:
        problems, result = check(fx, zulhost, fixtures, out, wine)
        label = fx["name"] + (" " + " ".join(fx["args"]) if "args" in fx else "")
        if problems:
            failures.append(label)
            print("FAIL: %s: %s" % (label, "; ".join(problems)))
            print("\n".join("    " + line for line in result.stdout.splitlines()[-40:]))
        else:
            print("PASS: %s: exit %d, fails %s" % (label, fx["exit"],
                                                   sorted(fx["failed"]) or "nothing"))
    if not wine and not only:
        problems, result = check_environment(zulhost, fixtures, out)
        cases.append({"name": "no GL context"})
        if problems:
            failures.append("no GL context")
            print("FAIL: no GL context: %s" % "; ".join(problems))
            print("\n".join("    " + line for line in result.stdout.splitlines()[-20:]))
        else:
            print("PASS: no GL context: exit 3, groups 2..8 environment")
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
