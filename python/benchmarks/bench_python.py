#!/usr/bin/env python3
"""Speed of the Python package on varied lines (a benchmark, not a test).

Usage: bench_python.py [LINES or FILE] [THREADS] [LTCGROUP]
  (default 1,000,000 lines, 8 threads, build/release/cli/ltcgroup)

1. read_file(path, threads=T) on a file of LINES varied lines
   (make_lines.py, written once to build/python/bench/), against
   `ltcgroup --threads T -o /dev/null` on the same file, for T = 1 and
   THREADS; nine runs of each, taken in turn, their medians and the median
   of the ratios of the pairs.  (In one process: the import of pandas,
   about 0.7 s, is not counted.)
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
RUNS = 9


def main() -> None:
    given = sys.argv[1] if len(sys.argv) > 1 else "1000000"
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    ltcgroup = sys.argv[3] if len(sys.argv) > 3 else str(ROOT / "build" / "release" / "cli" / "ltcgroup")
    if Path(given).is_file():
        path = Path(given)
    else:
        path = ROOT / "build" / "python" / "bench" / f"varied_{int(given)}.txt"
        if not path.exists():
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(b"\n".join(varied_lines(int(given), seed=1)) + b"\n")
    size = path.stat().st_size
    print(f"input: {path} ({size / 1e6:.0f} MB); ltcgrouper {ltcgrouper.__version__}, {threads} threads")

    for t in sorted({1, threads}):
        ltcgrouper.read_file(path, threads=t)  # imports pandas; the file in the page cache
        cli, py = [], []
        for _ in range(RUNS):
            start = time.perf_counter()
            subprocess.run([ltcgroup, "--threads", str(t), "-o", "/dev/null", str(path)], check=True)
            cli.append(time.perf_counter() - start)
            start = time.perf_counter()
            frame = ltcgrouper.read_file(path, threads=t)
            py.append(time.perf_counter() - start)
            del frame
        c, p = statistics.median(cli), statistics.median(py)
        # Runs taken in turn: the ratio of each pair follows the machine's
        # changing load better than the ratio of the medians.
        paired = statistics.median(b / a for a, b in zip(cli, py))
        print(f"{t} thread{'s' if t > 1 else ' '}: ltcgroup -o /dev/null  median {c:.3f} s  "
              f"(runs: {', '.join(f'{x:.3f}' for x in cli)})")
        print(f"{t} thread{'s' if t > 1 else ' '}: read_file              median {p:.3f} s  "
              f"(runs: {', '.join(f'{x:.3f}' for x in py)})")
        print(f"{t} thread{'s' if t > 1 else ' '}: read_file / ltcgroup   {paired:.2f} (median of the pairs)")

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
