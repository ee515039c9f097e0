"""Many files at once on a Dask cluster (Dask's distributed scheduler).

    from distributed import Client, LocalCluster
    import ltcgrouper.cluster

    with LocalCluster(n_workers=4) as cluster, Client(cluster) as client:
        df = ltcgrouper.cluster.read_files(client, "/data/assessments", pattern="2024-*.txt")

Each file is one task: a worker runs ltcgrouper.read_file on it (so every
worker needs this package and the files at the same paths: a shared folder,
or the same copy on each machine) and sends its frame back; the frames are
concatenated in the order of the files.  The result is read_file's frame of
the files' lines one after another, with a `file` column first; `line`
numbers each file's lines from 1 (the line within its file, as ltcgroup's
CSV of several files gives it).  The texts stay categoricals, their
categories the sorted texts of all the files, as read_file would give them
for one file holding all the lines.

Needs the distributed package (Debian: python3-distributed) and pandas; this
module imports neither until it is used.
"""
from __future__ import annotations

import os
from pathlib import Path
from typing import TYPE_CHECKING, Iterable, Optional, Union

from . import read_file

if TYPE_CHECKING:
    import distributed
    import pandas

__all__ = ["concat_frames", "read_files"]

PathLike = Union[str, "os.PathLike[str]"]


def read_files(
    client: "distributed.Client",
    files: Union[PathLike, Iterable[PathLike]],
    pattern: str = "*.txt",
    encoding: str = "auto",
    threads: Optional[int] = None,
    all_findings: bool = False,
    timeout: Optional[float] = None,
) -> "pandas.DataFrame":
    """Groups every line of many files on the workers of `client`.

    files: a folder (its files whose names match `pattern`, in name order)
    or the paths of the files, in the order wanted.  encoding, threads and
    all_findings are read_file's, for each file on its worker (threads: the
    threads of each task).  timeout: seconds to wait for the workers at most
    (None: no bound); past it TimeoutError, with the tasks cancelled.

    Returns the frames of the files concatenated (see the module's
    documentation).  attrs["encoding"] is the files' encoding when they all
    have one, otherwise "mixed"; attrs["encodings"] maps each file to its
    own.  A file that cannot be read raises its OSError here; a folder with
    no matching file raises FileNotFoundError.
    """
    import distributed

    paths = _paths(files, pattern)
    futures = client.map(_read_one, paths, encoding=encoding, threads=threads, all_findings=all_findings,
                         pure=False)
    try:
        distributed.wait(futures, timeout=timeout)
    except BaseException:
        client.cancel(futures)
        raise
    frames = client.gather(futures)
    df = concat_frames(frames)
    df.attrs["encodings"] = {path: f.attrs.get("encoding") for path, f in zip(paths, frames)}
    return df


def _paths(files: Union[PathLike, Iterable[PathLike]], pattern: str) -> list[str]:
    if isinstance(files, (str, os.PathLike)):
        folder = Path(files)
        if not folder.is_dir():
            raise NotADirectoryError(f"{folder}: not a folder (pass a list of paths for single files)")
        paths = sorted(str(p) for p in folder.glob(pattern) if p.is_file())
        if not paths:
            raise FileNotFoundError(f"{folder}: no file matches {pattern!r}")
        return paths
    paths = [os.fspath(p) for p in files]
    if not paths:
        raise ValueError("read_files needs at least one file")
    return paths


def _read_one(path: str, encoding: str, threads: Optional[int], all_findings: bool) -> "pandas.DataFrame":
    """read_file of one file with its `file` column first (runs on a worker)."""
    import pandas as pd

    df = read_file(path, encoding=encoding, threads=threads, all_findings=all_findings)
    df.insert(0, "file", pd.Categorical([path] * len(df), categories=[path]))
    return df


def concat_frames(frames: "Iterable[pandas.DataFrame]") -> "pandas.DataFrame":
    """Frames of read_file (with a `file` column or not) one after another.

    The categorical columns keep their type, with the categories of all the
    frames, sorted unless every frame has the same ones (pandas.concat would
    make them plain objects where the categories differ); the index runs
    from 0.
    """
    import pandas as pd
    from pandas.api.types import union_categoricals

    frames = list(frames)
    if not frames:
        raise ValueError("concat_frames needs at least one frame")
    data = {}
    for name in frames[0].columns:
        parts = [f[name] for f in frames]
        if isinstance(parts[0].dtype, pd.CategoricalDtype):
            # The same categories stay in their order (the stages'); texts
            # that differ from frame to frame are sorted, as read_file sorts them.
            same = all(p.cat.categories.equals(parts[0].cat.categories) for p in parts)
            data[name] = union_categoricals([p.array for p in parts], sort_categories=not same)
        else:
            data[name] = pd.concat(parts, ignore_index=True).array
    df = pd.DataFrame(data, copy=False)
    used = {f.attrs.get("encoding") for f in frames}
    df.attrs["encoding"] = used.pop() if len(used) == 1 else "mixed"
    return df
