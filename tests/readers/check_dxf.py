"""Reads a DXF file of ours back with ezdxf and checks what a CAD reader sees in it.

Usage: check_dxf.py FILE.dxf --coordinates FILE.txt --extmax X Y [--extmin X Y]

The coordinate text file holds the same segment list as the DXF file, saved by the text
writer: one "x1,y1,x2,y2" line per segment in drawing units. Everything ezdxf logs while
reading and every audit finding is printed; the exit status is 0 only when the file reads
cleanly and holds exactly those segments.
"""

import argparse
import logging
import math
import sys

import ezdxf

LAYER = "RastrelTamLow"
LINETYPES = {"CONTINUOUS": "実線", "SCANDOT": "点線"}


class Findings:
    def __init__(self):
        self.problems = []

    def check(self, ok, text):
        if not ok:
            self.problems.append(text)


def close(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


def read_segments(path):
    with open(path, "rb") as f:
        return [tuple(float(v) for v in line.split(b",")) for line in f.read().splitlines()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dxf")
    parser.add_argument("--coordinates", required=True)
    parser.add_argument("--extmax", nargs=2, type=float, required=True)
    parser.add_argument("--extmin", nargs=2, type=float, default=(0.0, 0.0))
    args = parser.parse_args()

    # ezdxf reports what it had to repair through logging; every such line is part of the report.
    logging.basicConfig(
        stream=sys.stdout, level=logging.INFO, format="ezdxf log %(levelname)s: %(message)s"
    )

    findings = Findings()
    doc = ezdxf.readfile(args.dxf)
    print(f"ezdxf {ezdxf.__version__}: version {doc.dxfversion}, encoding {doc.encoding}")
    findings.check(doc.dxfversion == "AC1009", f"version {doc.dxfversion}, not AC1009")
    findings.check(doc.encoding == "cp932", f"encoding {doc.encoding}, not cp932")

    auditor = doc.audit()
    print(f"audit: {len(auditor.errors)} errors, {len(auditor.fixes)} fixes")
    for entry in auditor.errors:
        print(f"  audit error {entry.code}: {entry.message}")
    for entry in auditor.fixes:
        print(f"  audit fix {entry.code}: {entry.message}")
    findings.check(not auditor.has_errors, "the audit found errors")

    for name, description in LINETYPES.items():
        if name in doc.linetypes:
            found = doc.linetypes.get(name).dxf.description
            print(f"linetype {name}: description {found!r}")
            findings.check(found == description, f"linetype {name} described as {found!r}")
        else:
            findings.check(False, f"linetype {name} missing")

    for corner, expected in (("$EXTMIN", args.extmin), ("$EXTMAX", args.extmax)):
        value = doc.header.get(corner)
        print(f"header {corner}: {tuple(value)[:2] if value is not None else None}")
        findings.check(
            value is not None and close(value[0], expected[0]) and close(value[1], expected[1]),
            f"{corner} is {value}, expected {tuple(expected)}",
        )

    entities = list(doc.modelspace())
    lines = [e for e in entities if e.dxftype() == "LINE"]
    layers = sorted({e.dxf.layer for e in lines})
    linetypes = sorted({e.dxf.linetype for e in lines})
    print(
        f"modelspace: {len(entities)} entities, {len(lines)} LINE, "
        f"layers {layers}, linetypes {linetypes}"
    )
    findings.check(len(lines) == len(entities), "entities other than LINE")
    findings.check(layers == [LAYER], f"layers {layers}")
    findings.check(linetypes == ["CONTINUOUS"], f"linetypes {linetypes}")

    segments = read_segments(args.coordinates)
    findings.check(
        len(lines) == len(segments), f"{len(lines)} LINE entities for {len(segments)} segments"
    )
    for i, (line, segment) in enumerate(zip(lines, segments)):
        found = (line.dxf.start.x, line.dxf.start.y, line.dxf.end.x, line.dxf.end.y)
        flat = line.dxf.start.z == 0 and line.dxf.end.z == 0
        if found != segment or not flat or line.dxf.color != 1:
            findings.check(
                False, f"LINE {i} is {found}, colour {line.dxf.color}, expected {segment}"
            )
            break

    for problem in findings.problems:
        print(f"PROBLEM: {problem}")
    print("ok" if not findings.problems else "failed")
    return 0 if not findings.problems else 1


if __name__ == "__main__":
    sys.exit(main())
