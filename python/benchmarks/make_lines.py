#!/usr/bin/env python3
"""Writes a file of varied assessment lines for throughput runs.

Usage: make_lines.py FILE [LINES] [SEED]   (default 1,000,000 lines, seed 1)

The lines are the bundled sample's lines (every form version, accepted and
rejected), each written as it stands or with one to three of its fields
overwritten by random digits, letters or blanks of the field's width, so that
the file holds many different lines and rejections by many different rules.
CR LF ends every line, as in the sample.  Needs the ltcgrouper package (to
find the fields of each sample line).
"""
from __future__ import annotations

import random
import sys
from pathlib import Path

import ltcgrouper

SAMPLE = Path(__file__).resolve().parents[2] / "samples" / "assessments.txt"
_FILL = b"0123456789" * 3 + b"  X"


def sample_lines() -> list[bytes]:
    return [line for line in SAMPLE.read_bytes().split(b"\n") if line]


def varied_lines(count: int, seed: int = 1) -> list[bytes]:
    rng = random.Random(seed)
    bases = sample_lines()
    places = [[(f.position, f.width) for f in ltcgrouper.explain(b).fields if f.present == f.width] for b in bases]
    out = []
    for _ in range(count):
        k = rng.randrange(len(bases))
        line = bytearray(bases[k])
        if places[k] and rng.random() < 0.6:
            for _ in range(rng.randint(1, 3)):
                position, width = rng.choice(places[k])
                line[position:position + width] = bytes(rng.choice(_FILL) for _ in range(width))
        out.append(bytes(line))
    return out


def main() -> None:
    if not 2 <= len(sys.argv) <= 4:
        sys.exit(__doc__.split("\n\n")[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    lines = varied_lines(count, seed)
    with open(sys.argv[1], "wb") as f:
        f.write(b"\n".join(lines) + b"\n")
    print(f"{count} lines in {sys.argv[1]}")


if __name__ == "__main__":
    main()
