#!/usr/bin/env python3
"""The plug-in runs in whatever context the host gives it, which may be exactly OpenGL 4.1 core
(macOS always, some Windows drivers too). Through the loader, an entry point the context lacks is
a null pointer, and calling it crashes the host; an enumerant it lacks is an error at best.

This lists every GL entry point and enumerant that the code under the given folders names
(comments left out) and checks each against the Khronos registry (gl.xml): in OpenGL 4.1 core,
or else listed in GUARDED below with the extension that provides it, and that extension named in
the same file, where the code checks for it before use.

    check_entry_points.py GL_XML FOLDER...

Prints what it found and exits 1 on anything outside 4.1 core and unguarded.
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

CORE_VERSION = (4, 1)

# Names outside 4.1 core that the code may use behind a check for the extension that provides
# them: name -> the extensions, any of which provides it.
GUARDED = {
    "GL_COMPLETION_STATUS_KHR": ("GL_KHR_parallel_shader_compile",
                                 "GL_ARB_parallel_shader_compile"),
}

CALL = re.compile(r"\b(gl[A-Z][A-Za-z0-9]*)\s*\(")
ENUM = re.compile(r"\b(GL_[A-Z0-9_]+)\b")
COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
STRINGS = re.compile(r'"(?:\\.|[^"\\])*"')


def version(text):
    major, minor = text.split(".")
    return int(major), int(minor)


def core_names(registry):
    """Commands and enumerants of the OpenGL core profile up to CORE_VERSION, and per
    extension the names it requires."""
    root = ET.parse(registry).getroot()
    names, removed = set(), set()
    for feature in root.iter("feature"):
        if feature.get("api") != "gl" or version(feature.get("number")) > CORE_VERSION:
            continue
        for block in feature:
            if block.get("profile") == "compatibility":
                continue
            target = names if block.tag == "require" else removed
            for item in block:
                if item.tag in ("command", "enum"):
                    target.add(item.get("name"))
    # An extension provides an enumerant under its own suffix (GL_COMPLETION_STATUS_ARB) with
    # the value of another's (GL_COMPLETION_STATUS_KHR): either name stands for it.
    value = {e.get("name"): e.get("value") for e in root.iter("enum") if e.get("value")}
    extensions = {}
    for ext in root.iter("extension"):
        provided = extensions.setdefault(ext.get("name"), set())
        for block in ext.findall("require"):
            for item in block:
                if item.tag in ("command", "enum"):
                    provided.add(item.get("name"))
                    if item.get("name") in value:
                        provided.add(value[item.get("name")])
    return names - removed, extensions, value


def sources(folders):
    for folder in folders:
        for base, _, files in os.walk(folder):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")) or name.endswith(("_test.cpp", "_gputest.cpp")):
                    continue
                yield os.path.join(base, name)


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-3].strip(), file=sys.stderr)
        return 2
    core, extensions, value = core_names(argv[1])
    # Defines of GLEW's own and of the platform headers, not of the GL registry.
    not_gl = {"GL_GLEXT_VERSION"}
    problems, used = [], {}
    for path in sources(argv[2:]):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        code = COMMENTS.sub(" ", text)
        strings = " ".join(STRINGS.findall(code))
        code = STRINGS.sub('""', code)
        found = set(CALL.findall(code)) | (set(ENUM.findall(code)) - not_gl)
        for name in sorted(found):
            used.setdefault(name, []).append(path)
            if name in core:
                continue
            providers = GUARDED.get(name, ())
            for ext in providers:
                provided = extensions.get(ext, set())
                if name not in provided and value.get(name) not in provided:
                    problems.append(f"{path}: {name}: the table says {ext} provides it; "
                                    "the registry does not")
            if not providers:
                problems.append(f"{path}: {name} is not in OpenGL "
                                f"{CORE_VERSION[0]}.{CORE_VERSION[1]} core")
            elif not any(ext in strings for ext in providers):
                problems.append(f"{path}: {name} is used without a check for "
                                + " or ".join(providers))
    calls = sorted(n for n in used if n.startswith("gl"))
    enums = sorted(n for n in used if n.startswith("GL_"))
    print(f"{len(calls)} entry points and {len(enums)} enumerants named:")
    print("  " + " ".join(calls))
    for p in problems:
        print("FAIL " + p)
    if problems:
        return 1
    print(f"all in OpenGL {CORE_VERSION[0]}.{CORE_VERSION[1]} core or behind their "
          "extension's check")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
