#!/usr/bin/env python3
"""Speed of the Python package on varied lines (a benchmark, not a test).

Usage: bench_python.py [LINES] [THREADS] [LTCGROUP]
  (default 1,000,000 lines, 8 threads, build/release/cli/ltcgroup)

1. read_file(path, threads=THREADS) on a file of LINES varied lines
   (make_lines.py, written once to build/python/bench/), against
   `ltcgroup --threads THREADS -o /dev/null` on the same file; five runs of
   each, taken in turn, and their medians.
2. group() one line at a time on 100,000 different lines of that file: the
   time per call, the library's own time per line (the same lines through
   ltc_explain in a C++ loop), and the difference, which is the cost of
   calling from Python.  Then group_lines() on the same lines, 1 and THREADS
   threads.
"""
from __future__ import annotations

import statistics
import subprocess
import sys
import time
from pathlib import Path

import ltcgrouper
from ltcgrouper import _core
from make_lines import varied_lines

ROOT = Path(__file__).resolve().parents[2]


def main() -> None:
    lines = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    ltcgroup = sys.argv[3] if len(sys.argv) > 3 else str(ROOT / "build" / "release" / "cli" / "ltcgroup")
    path = ROOT / "build" / "python" / "bench" / f"varied_{lines}.txt"
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(b"\n".join(varied_lines(lines, seed=1)) + b"\n")
    size = path.stat().st_size
    print(f"input: {path.relative_to(ROOT)} ({lines:,} varied lines, {size / 1e6:.0f} MB); "
          f"ltcgrouper {ltcgrouper.__version__}, {threads} threads")

    ltcgrouper.read_file(path, threads=threads)  # imports pandas; the file in the page cache
    cli, py = [], []
    for _ in range(5):
        start = time.perf_counter()
        subprocess.run([ltcgroup, "--threads", str(threads), "-o", "/dev/null", str(path)], check=True)
        cli.append(time.perf_counter() - start)
        start = time.perf_counter()
        frame = ltcgrouper.read_file(path, threads=threads)
        py.append(time.perf_counter() - start)
        del frame
    c, p = statistics.median(cli), statistics.median(py)
    print(f"ltcgroup -o /dev/null   median {c:.3f} s  (runs: {', '.join(f'{t:.3f}' for t in cli)})")
    print(f"read_file               median {p:.3f} s  (runs: {', '.join(f'{t:.3f}' for t in py)})")
    print(f"read_file / ltcgroup    {p / c:.2f}")

    sample = path.read_bytes().split(b"\n", 100_000)[:100_000]
    n = len(sample)
    per_call, library = [], []
    for _ in range(5):
        start = time.perf_counter()
        for line in sample:
            ltcgrouper.group(line)
        per_call.append((time.perf_counter() - start) / n)
        library.append(_core.library_seconds(sample) / n)
    g, lib = statistics.median(per_call), statistics.median(library)
    print(f"group() per call        {g * 1e6:.2f} us  (library alone {lib * 1e6:.2f} us; "
          f"calling from Python {(g - lib) * 1e6:.2f} us)  on {n:,} different lines")
    for t in (1, threads):
        start = time.perf_counter()
        ltcgrouper.group_lines(sample, threads=t)
        print(f"group_lines, {t} thread{'s' if t > 1 else ''}  {(time.perf_counter() - start) / n * 1e6:.2f} us per line")


if __name__ == "__main__":
    main()
