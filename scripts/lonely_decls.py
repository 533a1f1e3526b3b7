#!/usr/bin/env python3
"""Lists the routines that a public header declares but only one source file uses.

A public header (any .h not named *_internal.h) shows what other files call;
a routine there that only the file defining it calls should be static, or
move to an *_internal.h. Tests, fuzz harnesses and benchmarks count as
callers: what they reach is part of the interface.

The system's own interface (MCP_* of the server, W_JSON_* and JSON_* of the
JSON library) stays public whoever calls it; with --all those are listed as
notes too, with the routines no file calls at all.

Usage: scripts/lonely_decls.py [--all] [FOLDER ...]   (default: json server)
Needs universal-ctags. Exits 1 when a routine is only called by its own file.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORD = re.compile(r"[A-Za-z_]\w*")
SOURCE_EXT = (".cpp", ".h", ".cc")


def tracked_sources():
    out = subprocess.run(["git", "ls-files"], cwd=ROOT, capture_output=True, text=True, check=True).stdout
    return [p for p in out.split() if p.endswith(SOURCE_EXT)]


def words_by_file(paths):
    """word -> {path: how often the word stands there}"""
    index = {}
    for path in paths:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        # Comments name routines without using them.
        text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
        for word in WORD.findall(text):
            counts = index.setdefault(word, {})
            counts[path] = counts.get(path, 0) + 1
    return index


def declared_routines(header):
    """Free functions (prototypes and inline definitions) the header declares."""
    out = subprocess.run(
        ["ctags", "-f", "-", "--language-force=c++", "--c++-kinds=pf", "--fields=+sK", header],
        cwd=ROOT, capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split("\t")
        if any(f.startswith(("class:", "struct:", "union:", "enum:")) for f in fields[3:]):
            continue  # a member: its class is the unit, not the routine
        if WORD.fullmatch(fields[0]):  # not an operator
            names.add(fields[0])
    return names


EXPORTED = ("MCP_", "W_JSON_", "JSON_")


def is_test(path):
    return path.startswith(("tests/", "fuzz/", "bench/"))


def main():
    args = sys.argv[1:]
    show_all = "--all" in args
    folders = [a for a in args if a != "--all"] or ["json", "server"]
    sources = tracked_sources()
    index = words_by_file(sources)
    headers = [p for p in sources if p.endswith(".h") and not p.endswith("_internal.h")
               and any(p.startswith(f.rstrip("/") + "/") for f in folders)]
    lonely = 0
    for header in sorted(headers):
        for name in sorted(declared_routines(header)):
            users = {p: n for p, n in index.get(name, {}).items() if p != header}
            if len(users) > 1 or any(is_test(p) for p in users):
                continue
            if not users:
                if show_all:
                    print(f"note: {header}: {name} is defined nowhere else")
                continue
            (where, count), = users.items()
            if count > 1 and not name.startswith(EXPORTED):  # defined and called there
                print(f"{header}: {name} is called only by {where}")
                lonely += 1
            elif count > 1 and show_all:
                print(f"note: {header}: {name} (the system's interface) is called only by {where}")
            elif show_all:
                print(f"note: {header}: {name} is called by no file ({where} defines it)")
    return 1 if lonely else 0


if __name__ == "__main__":
    sys.exit(main())
