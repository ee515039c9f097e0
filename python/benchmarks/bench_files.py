#!/usr/bin/env python3
"""Many files on one machine: ltcgrouper.read_files against a local Dask
cluster (a benchmark, not a test).

Usage: bench_files.py [FILES] [LINES] [WORKERS] [MAKE_VARIED_INPUT]
  (default 4 files of 250,000 lines, 4 Dask workers,
   build/release/bench/make_varied_input)

The files are written once by bench's varied-input generator
(`make_varied_input LINES FILE SEED`, seeds 1 .. FILES) into
build/python/bench/files-FILES-LINES/, with their concatenation beside the
folder.  Then, in turn, RUNS times each (the files stay in the page cache),
and the median of each:

  1. read_file(concatenation)     every line in one file, every core
  2. read_files(folder)           read_file of each file, every core, the
                                  frames concatenated (ltcgrouper.files)
  3. a local Dask cluster: LocalCluster(n_workers=WORKERS,
     threads_per_worker=1) and its Client started (timed on its own), then
     ltcgrouper.cluster.read_files(client, folder, threads=cores // WORKERS)
     (timed on its own); closing the cluster is not counted.

The three frames are checked to hold the same rows (DataFrame.equals).  Needs pandas and
distributed (Debian: python3-pandas, python3-distributed).
"""
from __future__ import annotations

import logging
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

import ltcgrouper
import ltcgrouper.cluster

ROOT = Path(__file__).resolve().parents[2]
RUNS = 5


def write_files(count: int, lines: int, generator: str) -> tuple[Path, Path]:
    folder = ROOT / "build" / "python" / "bench" / f"files-{count}-{lines}"
    whole = folder.with_name(folder.name + ".txt")
    if not whole.exists():
        folder.mkdir(parents=True, exist_ok=True)
        with open(whole, "wb") as out:
            for seed in range(1, count + 1):
                path = folder / f"part-{seed:02}.txt"
                subprocess.run([generator, str(lines), str(path), str(seed)], check=True, stdout=subprocess.DEVNULL)
                out.write(path.read_bytes())
    return folder, whole


def seconds(run) -> tuple[float, object]:
    start = time.perf_counter()
    result = run()
    return time.perf_counter() - start, result


def main() -> None:
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 250_000
    workers = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    generator = sys.argv[4] if len(sys.argv) > 4 else str(ROOT / "build" / "release" / "bench" / "make_varied_input")
    import distributed

    folder, whole = write_files(count, lines, generator)
    cores = os.cpu_count() or 1
    print(f"input: {count} files of {lines:,} varied lines in {folder} ({whole.stat().st_size / 1e6:.0f} MB in all);"
          f" ltcgrouper {ltcgrouper.__version__}, {cores} cores, Dask {distributed.__version__} with {workers} workers")

    ltcgrouper.read_file(whole)  # imports pandas; the files in the page cache
    times: dict[str, list[float]] = {"read_file": [], "read_files": [], "dask start": [], "dask read": []}
    for _ in range(RUNS):
        t, one = seconds(lambda: ltcgrouper.read_file(whole))
        times["read_file"].append(t)
        t, many = seconds(lambda: ltcgrouper.read_files(folder))
        times["read_files"].append(t)

        def start():
            cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                               host="127.0.0.1", dashboard_address=None,
                                               silence_logs=logging.CRITICAL)
            return cluster, distributed.Client(cluster)

        t, (cluster, client) = seconds(start)
        times["dask start"].append(t)
        try:
            t, spread = seconds(lambda: ltcgrouper.cluster.read_files(client, folder, threads=max(1, cores // workers)))
            times["dask read"].append(t)
        finally:
            client.close()
            cluster.close()
        if not (many.drop(columns=["file", "line"]).equals(one.drop(columns="line")) and spread.equals(many)):
            sys.exit("the three frames differ")

    print(f"{'':24}{'median':>8}  runs (s)")
    for name, values in times.items():
        print(f"{name:24}{statistics.median(values):8.2f}  " + " ".join(f"{v:.2f}" for v in values))
    dask = [s + r for s, r in zip(times["dask start"], times["dask read"])]
    print(f"{'dask start + read':24}{statistics.median(dask):8.2f}  " + " ".join(f"{v:.2f}" for v in dask))


if __name__ == "__main__":
    main()
