"""read_files on a Dask cluster of two worker processes against read_file of
the same lines in one file."""
from __future__ import annotations

import pandas as pd
import pytest

import ltcgrouper
from conftest import SAMPLE, monthly_files

distributed = pytest.importorskip(
    "distributed", reason="Dask's distributed scheduler is not installed (Debian package python3-distributed)")

from ltcgrouper.cluster import concat_frames, read_files  # noqa: E402

# Seconds the cluster may take at most, so that a stuck worker fails the test.
TIMEOUT = 120

# Tornado, under the Debian distributed, warns of its own event loop use.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, timeout=TIMEOUT) as cluster, \
            distributed.Client(cluster, timeout=TIMEOUT) as c:
        yield c


@pytest.mark.parametrize("all_findings", [False, True])
def test_a_folder_on_two_worker_processes_is_read_file_of_its_lines(client, tmp_path, all_findings):
    sizes = [3000, 5000, 0, 2000]  # an empty month too
    paths, everything = monthly_files(tmp_path / "months", sizes)
    whole = tmp_path / "all.txt"
    whole.write_bytes(everything)

    df = read_files(client, tmp_path / "months", all_findings=all_findings, threads=2, timeout=TIMEOUT)
    expected = ltcgrouper.read_file(whole, all_findings=all_findings, threads=2)

    assert len(client.scheduler_info()["workers"]) == 2
    assert list(df.columns) == ["file", *expected.columns]
    # The same rows, texts and types, categories included.
    pd.testing.assert_frame_equal(df.drop(columns=["file", "line"]), expected.drop(columns="line"))
    # Lines are numbered within their files.
    first_line = dict(zip(map(str, paths), [sum(sizes[:k]) for k in range(len(sizes))]))
    assert (df["line"] + df["file"].map(first_line).astype("int64")).equals(expected["line"])
    assert df.groupby("file", observed=True)["line"].max().to_dict() == {
        str(p): n for p, n in zip(paths, sizes) if n > 0}
    assert df.attrs["encoding"] == "cp949"
    assert df.attrs["encodings"] == {str(p): "cp949" for p in paths}


def test_files_in_the_order_given_and_errors(client, tmp_path):
    paths, _ = monthly_files(tmp_path / "months", [300, 200])
    df = read_files(client, [paths[1], SAMPLE, paths[0]], timeout=TIMEOUT)
    alone = [ltcgrouper.read_file(p) for p in (paths[1], SAMPLE, paths[0])]
    assert list(df["file"].drop_duplicates()) == [str(paths[1]), str(SAMPLE), str(paths[0])]
    pd.testing.assert_frame_equal(df.drop(columns="file"), concat_frames(alone))
    with pytest.raises(FileNotFoundError, match="no file matches"):
        read_files(client, tmp_path / "months", pattern="*.csv", timeout=TIMEOUT)
    with pytest.raises(OSError, match="missing.txt"):
        read_files(client, [paths[0], tmp_path / "missing.txt"], timeout=TIMEOUT)
