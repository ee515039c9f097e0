"""Many files on this machine: read_file of each, in one frame.

    import ltcgrouper
    df = ltcgrouper.read_files("/data/assessments", pattern="2024-*.txt")

The files are read one after another, each on every core (read_file's
threads), and their frames concatenated in the order of the files, with a
`file` column first; `line` numbers each file's lines from 1.  This is the
frame ltcgrouper.cluster.read_files gives on a Dask cluster, without one:
on a single machine it is the faster of the two (python/README.md gives
the figures).
"""
from __future__ import annotations

import os
from pathlib import Path
from typing import TYPE_CHECKING, Iterable, Optional, Union

if TYPE_CHECKING:
    import pandas

__all__ = ["concat_frames", "read_files"]

PathLike = Union[str, "os.PathLike[str]"]


def read_files(
    files: Union[PathLike, Iterable[PathLike]],
    pattern: str = "*.txt",
    encoding: str = "auto",
    threads: Optional[int] = None,
    all_findings: bool = False,
) -> "pandas.DataFrame":
    """Groups every line of many files, on this machine, into one frame.

    files: a folder (its files whose names match `pattern`, in name order)
    or the paths of the files, in the order wanted.  encoding, threads and
    all_findings are read_file's, for each file.

    Returns the files' frames one after another with a `file` column first
    (the path as given or found), `line` numbering each file's lines from 1,
    texts as categoricals with the categories of all the files.
    attrs["encoding"] is the files' encoding when they all have one,
    otherwise "mixed"; attrs["encodings"] maps each file to its own.  A
    file that cannot be read raises its OSError; a folder with no matching
    file raises FileNotFoundError.
    """
    paths = paths_of(files, pattern)
    frames = [read_one(path, encoding, threads, all_findings) for path in paths]
    df = concat_frames(frames)
    df.attrs["encodings"] = {path: f.attrs.get("encoding") for path, f in zip(paths, frames)}
    return df


def paths_of(files: Union[PathLike, Iterable[PathLike]], pattern: str) -> list[str]:
    """The files to read: a folder's files matching `pattern` in name order, or the paths given."""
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


def read_one(path: str, encoding: str, threads: Optional[int], all_findings: bool) -> "pandas.DataFrame":
    """read_file of one file with its `file` column first."""
    import pandas as pd

    from . import read_file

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
