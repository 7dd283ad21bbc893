#!/usr/bin/env python3
"""Reads every #include of src/, cli/ and shell/ and fails on one that points up or sideways.

Each folder may name itself and the folders below it:
    common <- raster <- {formats, cleanup, trace}; trace <- {export, lines};
    {formats, cleanup, export, lines} <- app <- {cli, shell}
and only shell/ may include Qt. A quoted include without a folder must be a file of the includer's
own folder. Usage: check_includes.py TOP; with --self-test it first checks that it finds the faults
of a small tree made for the purpose.
"""
import pathlib
import re
import sys
import tempfile

BELOW = {
    "common": set(),
    "raster": {"common"},
    "formats": {"raster"},
    "cleanup": {"raster"},
    "trace": {"raster"},
    "export": {"trace"},
    "lines": {"trace"},
    "app": {"formats", "cleanup", "export", "lines"},
    "cli": {"app"},
    "shell": {"app"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT = re.compile(r"^(Q[A-Za-z]+|Qt[A-Za-z]+/.*|q[a-z]+\.h)$")


def reachable(part):
    seen, todo = {part}, [part]
    while todo:
        for lower in BELOW[todo.pop()]:
            if lower not in seen:
                seen.add(lower)
                todo.append(lower)
    return seen


def part_of(top, path):
    rel = path.relative_to(top).parts
    return rel[1] if rel[0] == "src" else rel[0]


def faults(top):
    top = pathlib.Path(top)
    found = []
    roots = [top / "src" / part for part in BELOW if (top / "src" / part).is_dir()]
    roots += [top / "cli", top / "shell"]
    for root in roots:
        for path in sorted(root.rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            part = part_of(top, path)
            allowed = reachable(part)
            text = path.read_text(encoding="utf-8")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, name = match.groups()
                where = f"{path.relative_to(top)}:{number}: {name}"
                if kind == "<":
                    if QT.match(name) and part != "shell":
                        found.append(f"{where}: Qt below the desktop program")
                    continue
                if "/" not in name:
                    if not (path.parent / name).is_file():
                        found.append(f"{where}: not a file of its own folder")
                    continue
                folder = name.split("/", 1)[0]
                if folder not in BELOW:
                    found.append(f"{where}: not a part of the program")
                elif folder not in allowed:
                    found.append(f"{where}: {part} may not see {folder}")
    return found


def self_test():
    files = {
        "src/raster/a.h": '#include "common/e.h"\n',
        "src/common/e.h": "",
        "src/trace/t.cpp": '#include "formats/f.h"\n#include "raster/a.h"\n',
        "src/formats/f.h": '#include <QImage>\n#include "cleanup/c.h"\n',
        "src/cleanup/c.h": "",
        "cli/run.cpp": '#include "shell/x.h"\n#include "app/d.h"\n#include "missing.h"\n',
        "shell/w.cpp": "#include <QWidget>\n",
    }
    with tempfile.TemporaryDirectory() as folder:
        top = pathlib.Path(folder)
        for name, text in files.items():
            (top / name).parent.mkdir(parents=True, exist_ok=True)
            (top / name).write_text(text)
        (top / "shell").mkdir(exist_ok=True)
        got = [f.split(": ", 1)[0] for f in faults(top)]
    want = ["src/formats/f.h:1", "src/formats/f.h:2", "src/trace/t.cpp:1", "cli/run.cpp:1",
            "cli/run.cpp:3"]
    if sorted(got) != sorted(want):
        print(f"self-test: found {got}, expected {want}")
        return False
    return True


def main(argv):
    args = [a for a in argv[1:] if a != "--self-test"]
    if "--self-test" in argv and not self_test():
        return 1
    found = faults(args[0] if args else ".")
    for fault in found:
        print(fault)
    print(f"{len(found)} includes against the layering")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
