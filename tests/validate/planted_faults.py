#!/usr/bin/env python3
"""The validator against plug-ins with one planted fault each (faulty_plugin.cpp).

    planted_faults.py ZULHOST FIXTURE_DIR OUT_DIR

Each fixture must fail exactly the group that its fault belongs to (the clean build none),
the validator must end normally (exit code 1 on a failure, 0 otherwise, never a signal), and
a crash or hang must be reported with the call it happened in.
"""
import json
import os
import subprocess
import sys

GROUPS = 9
HOST_STATE_GROUP = 9

# fixture, groups that must fail, text the first failure must hold, last call it must name
CASES = [
    ("none", set(), None, None),
    ("program_bound", {7}, "program", None),
    ("straight_alpha", {7}, "colour above alpha", None),
    ("crash_above_range", {5}, "crashed: signal", "SET_PARAMETER"),
    ("texture_leak", {3}, "GL objects still grow", None),
    ("hang_odd_width", {4}, "hung: PROCESS_OPENGL", "PROCESS_OPENGL"),
    ("viewport_left", {7}, "viewport is", None),
    ("default_outside_range", {2}, "outside its range", None),
    ("stall_on_mode_change", set(), None, None),
]
# fixture: group that must warn, text one of its warnings must hold. (Others may warn too: a
# frame on a busy machine can be a hitch.)
WARNINGS = {"stall_on_mode_change": (8, "the call before it: SET_PARAMETER 1 (Mode)")}


def main():
    zulhost, fixtures, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    failures = []
    for name, want, text, call in CASES:
        plugin = os.path.join(fixtures, "faulty_%s.so" % name)
        report = os.path.join(out, name + ".json")
        if os.path.exists(report):
            os.remove(report)
        # Level 1 with a short time-out: the hang costs seconds, not the default 20.
        run = subprocess.run([zulhost, "validate", plugin, "--level", "1", "--call-timeout", "3",
                              "--report", report], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write(run.stdout)
        problems = []
        want_code = 1 if want else 0
        if run.returncode != want_code:
            problems.append("exit code %d, want %d" % (run.returncode, want_code))
        try:
            with open(report) as f:
                data = json.load(f)
        except (OSError, ValueError) as e:
            problems.append("no JSON report: %s" % e)
            data = None
        if data is not None:
            failed = {g["number"] for g in data["groups"] if g["verdict"] == "failed"}
            # The host state group (9) plays a host that breaks the rules; a fixture that
            # deletes its objects by name wherever it is released leaves GL errors there. That
            # is a finding of its own, not the planted one: only the clean fixture must pass it.
            if name != "none":
                failed.discard(HOST_STATE_GROUP)
            if failed != want:
                problems.append("failed groups %s, want %s" % (sorted(failed), sorted(want)))
            if len(data["groups"]) != GROUPS:
                problems.append("%d groups in the report, want %d" % (len(data["groups"]), GROUPS))
            if data["passed"] != (not want):
                problems.append("\"passed\" is %s" % data["passed"])
            for g in data["groups"]:
                if g["number"] not in want or not g["failures"]:
                    continue
                first = g["failures"][0]
                if text and text not in first["what"]:
                    problems.append("group %d's failure says %r, want %r in it"
                                    % (g["number"], first["what"], text))
                if call and call not in first["last_call"]:
                    problems.append("group %d's last call is %r, want %r"
                                    % (g["number"], first["last_call"], call))
                if not first["steps"]:
                    problems.append("group %d's failure has no steps to reproduce it" % g["number"])
        if data is not None and name in WARNINGS:
            group, warning = WARNINGS[name]
            g = [g for g in data["groups"] if g["number"] == group]
            if not g or g[0]["verdict"] != "warnings" or \
                    not any(warning in w for w in g[0]["warnings"]):
                problems.append("group %d does not warn %r: %s" % (group, warning,
                                                                   g[0] if g else "missing"))
        if problems:
            failures.append(name)
            print("FAIL: %s: %s" % (name, "; ".join(problems)))
            print("\n".join("    " + line for line in run.stdout.splitlines()[-40:]))
        else:
            print("PASS: %s fails %s" % (name, sorted(want) if want else "nothing"))
    print("%d passed, %d failed" % (len(CASES) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
