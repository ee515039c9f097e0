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

On one machine, ltcgrouper.read_files gives the same frame without a
cluster, and sooner: starting a local cluster alone takes longer than
reading the files (python/README.md gives the figures).  A cluster pays off
when the files are spread over machines, or more than one machine's cores
are to work on them.
"""
from __future__ import annotations

from typing import TYPE_CHECKING, Iterable, Optional, Union

from .files import PathLike, concat_frames, paths_of, read_one

if TYPE_CHECKING:
    import distributed
    import pandas

__all__ = ["concat_frames", "read_files"]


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

    paths = paths_of(files, pattern)
    futures = client.map(read_one, paths, encoding=encoding, threads=threads, all_findings=all_findings,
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
