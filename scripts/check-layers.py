#!/usr/bin/env python3
"""Checks that every #include "..." of the source folders points down the layers or stays in its own folder,
and fails naming each one that does not (file:line).
  scripts/check-layers.py           check (exit 1 on a violation)
  scripts/check-layers.py --graph   print which folder includes which, with the counts, and the cycles
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Lowest first. A folder may include its own files and those of the folders in the rows below its own; folders
# in one row may not include each other. The platform rows are the order its folders keep today: the drawing
# lies below the windows, whose brushes, icons and rectangles are its types, and the controls above both.
LAYERS = [
    ["platform/base"],
    ["platform/registry", "platform/gdi"],
    ["platform/win"],
    ["platform/controls"],
    ["platform/system"],
    ["platform/fs"],
    ["platform/shell", "platform/http", "platform/regedit", "platform/taskschd"],
    ["platform/gtk"],
    ["platform/web"],
    ["app"],
    ["scan"],
    ["ui"],
    ["dllfix", "tools"],
    ["mainwnd"],
    ["program", "res"],
]

# Headers (or folder/) a folder may not include although they lie below it.
FORBIDDEN = {
    # The engine knows no window: neither the controls nor the application object, which holds the screens' state.
    "scan": ["platform/gdi/", "platform/controls/", "app/ZUNApp.h"],
}

# Known exceptions, each to go (delete its line when the include goes): (including file or folder/, included
# header or folder/). Nothing may be added here.
KNOWN = []

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

LEVEL = {folder: level for level, row in enumerate(LAYERS) for folder in row}


def folder_of(path):
    """The layer folder a repository path belongs to, or None."""
    best = None
    for folder in LEVEL:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
    return best


def resolve(including, name):
    """The repository path an include names: beside the including file first, else from the top."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.exists(os.path.join(ROOT, beside)):
        return beside
    return os.path.normpath(name)


def matches(pattern, path):
    return path.startswith(pattern) if pattern.endswith("/") else path == pattern


def includes():
    """(file, line number, include text, included path) of every quoted include in the layer folders."""
    for folder in sorted(LEVEL):
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, folder)):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(dirpath, filename), ROOT)
                if folder_of(path) != folder:
                    continue  # a layer folder of its own inside this one
                with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                    for number, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if m:
                            yield path, number, m.group(1), resolve(path, m.group(1))


def problem(path, target):
    """Why the include of target by path breaks the layers, or None."""
    source, dest = folder_of(path), folder_of(target)
    if dest is None or dest == source:
        return None
    if any(matches(pattern, target) for pattern in FORBIDDEN.get(source, [])):
        return f"{source} may not include {target}"
    if LEVEL[dest] > LEVEL[source]:
        return f"{source} may not include {dest}, a layer above it"
    if LEVEL[dest] == LEVEL[source]:
        return f"{source} may not include {dest}, a folder of its own layer"
    return None


def graph():
    edges = {}
    for path, _, _, target in includes():
        source, dest = folder_of(path), folder_of(target)
        if dest and dest != source:
            edges.setdefault(source, {}).setdefault(dest, 0)
            edges[source][dest] += 1
    for source in sorted(edges, key=lambda f: (LEVEL[f], f)):
        print(f"{source} -> " + ", ".join(f"{d} ({n})" for d, n in sorted(edges[source].items())))
    cycles = sorted({tuple(sorted((a, b))) for a in edges for b in edges[a] if a in edges.get(b, {})})
    for a, b in cycles:
        print(f"cycle: {a} <-> {b}")
    return 0


def check():
    used = set()
    failures = 0
    for path, number, name, target in includes():
        why = problem(path, target)
        if why is None:
            continue
        known = [k for k in KNOWN if matches(k[0], path) and matches(k[1], target)]
        if known:
            used.update(known)
            continue
        print(f'{path}:{number}: #include "{name}": {why}')
        failures += 1
    for k in KNOWN:
        if k not in used:
            print(f"check-layers: the known exception {k[0]} -> {k[1]} no longer occurs; delete it from scripts/check-layers.py")
    if failures:
        print(f"check-layers: {failures} include(s) against the layers (lowest first: "
              + " < ".join(row[0] if len(row) == 1 else "{" + ", ".join(row) + "}" for row in LAYERS) + ")")
        return 1
    print("check-layers: every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(graph() if sys.argv[1:] == ["--graph"] else check())
