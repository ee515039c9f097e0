"""read_file against the ltcgroup program's CSV, byte for byte."""
from __future__ import annotations

import csv
import io
import os
import threading
import warnings

import pandas as pd
import pytest

import ltcgrouper
from conftest import SAMPLE, run_ltcgroup, sample_lines
from test_grouping import nul_message

# ltcgroup's CSV columns after "file", in its order (rule the last).
COLUMNS = ["line", "length", "result", "group", "stage", "field", "position", "width", "message", "rule"]


def as_ltcgroup_csv(df: pd.DataFrame, file: str, all_findings: bool) -> bytes:
    """The DataFrame written as ltcgroup writes its CSV."""
    columns = COLUMNS[:5] + ["finding"] + COLUMNS[5:] if all_findings else COLUMNS
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(["file", *columns])
    for row in df[columns].itertuples(index=False):
        writer.writerow([file, *("" if pd.isna(value) else value for value in row)])
    return out.getvalue().encode("utf-8")


def assert_same_as_ltcgroup(ltcgroup, path, *, encoding="cp949", all_findings=False, threads=None):
    df = ltcgrouper.read_file(path, encoding=encoding, all_findings=all_findings, threads=threads)
    args = ["--input-encoding", "utf-8" if encoding == "utf-8" else "cp949", "--threads", "3"]
    if all_findings:
        args.append("--all-findings")
    expected = run_ltcgroup(ltcgroup, *args, str(path))
    assert as_ltcgroup_csv(df, str(path), all_findings) == expected
    return df


@pytest.mark.parametrize("all_findings", [False, True])
def test_sample_as_ltcgroup_writes_it(ltcgroup, all_findings):
    df = assert_same_as_ltcgroup(ltcgroup, SAMPLE, all_findings=all_findings)
    assert len(df) >= len(sample_lines())
    assert set(df["stage"]) >= {"parsing", "validation", "classified"}


def test_classification_columns_are_those_of_explain():
    df = ltcgrouper.read_file(SAMPLE)
    for line, row in zip(sample_lines(), df.itertuples(index=False)):
        c = ltcgrouper.explain(line).classification
        if c is None:
            assert pd.isna(row.rule_set) and pd.isna(row.category1_met) and pd.isna(row.major_category)
            continue
        assert (row.rule_set, row.adl_score, row.ulcer_total, row.skin_care_count, row.tube_feeding_indicator,
                row.parenteral_nutrition_indicator, row.major_category, row.category1_tier_count) == (
            c.rule_set, c.adl_score, c.ulcer_total, c.skin_care_count, c.tube_feeding_indicator,
            c.parenteral_nutrition_indicator, c.major_category, c.category1_tier_count)
        for k in range(6):
            assert getattr(row, f"category{k + 1}_met") == c.category_met[k]
            label = getattr(row, f"category{k + 1}_subgroup_code")
            assert (None if pd.isna(label) else label) == c.subgroup_code[k]


def test_lines_as_ltcgroup_reads_them(ltcgroup, tmp_path):
    lines = sample_lines()
    text = b"\n".join([
        lines[0],
        b"",                                   # an empty line
        lines[1].rstrip(b"\r") + b"\r",        # CR before LF
        b"\r",
        lines[2].rstrip(b"\r") + b"9" * 5000,  # over-long: the first 600 bytes are read
        b"\xff\xfe\x80 not text",
        lines[4].rstrip(b"\r"),                # the last line, without LF
    ])
    path = tmp_path / "edges.txt"
    path.write_bytes(text)
    for all_findings in (False, True):
        df = assert_same_as_ltcgroup(ltcgroup, path, all_findings=all_findings)
        assert df["line"].max() == 7
    assert list(ltcgrouper.read_file(path)["length"][:5]) == [len(lines[0]), 0, len(lines[1]), 1, len(lines[2]) + 4999]


def test_utf8_file_as_ltcgroup_reads_it(ltcgroup, tmp_path):
    lines = [line.decode("cp949").encode("utf-8") for line in sample_lines()[:10]]
    hangul_cut = "가".encode("utf-8") * 2000  # a multi-byte character cut where the kept bytes end
    lines[3] = b"\xc3\x28" + lines[3]             # not UTF-8
    lines[5] = lines[5][:30] + "\U0001F600".encode("utf-8") + lines[5][30:]  # UTF-8 that CP949 lacks
    lines.append(b"089" + hangul_cut)
    path = tmp_path / "utf8.txt"
    path.write_bytes(b"\xef\xbb\xbf" + b"\n".join(lines) + b"\n")
    for all_findings in (False, True):
        df = assert_same_as_ltcgroup(ltcgroup, path, encoding="utf-8", all_findings=all_findings)
    df = ltcgrouper.read_file(path, encoding="UTF8")
    assert list(df["stage"][[3, 5]]) == ["input", "input"]
    assert list(df["result"][[3, 5]]) == [-1, -1]
    assert df["message"][5].endswith("(byte 31)")
    assert df["result"][0] == 1  # the byte order mark is not part of the first line


def accepted_line() -> bytes:
    return next(line for line in sample_lines() if ltcgrouper.group(line).accepted).rstrip(b"\r")


def as_utf8(line: bytes) -> bytes:
    return line.decode("cp949").encode("utf-8")


def nul_lines() -> list[bytes]:
    """An accepted line, then lines that are accepted up to a NUL byte."""
    good = accepted_line()
    return [
        good,
        good + b"\0" + bytes(range(0x41, 0x41 + 43)),
        good + b" " * 5000 + b"\0",  # past the bytes kept of a long line
        b"\0" * 10,
        good,
    ]


@pytest.mark.parametrize("encoding,convert", [("cp949", lambda b: b), ("utf-8", as_utf8)])
def test_a_line_with_a_nul_byte_is_an_input_row(tmp_path, encoding, convert):
    lines = [convert(line) for line in nul_lines()]
    path = tmp_path / "nul.txt"
    path.write_bytes(b"\n".join(lines) + b"\n")
    offsets = [len(lines[0]), len(lines[0]) + 5000, 0]
    for all_findings in (False, True):
        df = ltcgrouper.read_file(path, encoding=encoding, all_findings=all_findings)
        assert list(df["result"]) == [1, -1, -1, -1, 1]
        assert list(df["stage"]) == ["classified", "input", "input", "input", "classified"]
        assert list(df["message"][1:4]) == [nul_message(at) for at in offsets]
        assert df["field"][1:4].isna().all() and df["position"][1:4].isna().all()
        assert list(df["length"]) == [len(line) for line in lines]


def test_nul_lines_as_ltcgroup_reads_them(ltcgroup, tmp_path):
    path = tmp_path / "nul.txt"
    path.write_bytes(b"\n".join(nul_lines()) + b"\n")
    if b"NUL" not in run_ltcgroup(ltcgroup, str(path)):
        pytest.skip("this ltcgroup still groups the bytes before a NUL")
    for all_findings in (False, True):
        assert_same_as_ltcgroup(ltcgroup, path, all_findings=all_findings)


def feed_through_pipe(data: bytes, read) -> object:
    """read(path) of a pipe that another thread writes data into."""
    read_end, write_end = os.pipe()

    def feed():
        with os.fdopen(write_end, "wb") as out:
            out.write(data)

    feeder = threading.Thread(target=feed)
    feeder.start()
    try:
        return read(f"/dev/fd/{read_end}")
    finally:
        feeder.join()
        os.close(read_end)


@pytest.mark.parametrize("bom", [b"", b"\xef\xbb\xbf"], ids=["no BOM", "BOM"])
def test_a_utf8_file_is_read_as_utf8(tmp_path, bom):
    cp949_frame = ltcgrouper.read_file(SAMPLE, threads=2)
    assert cp949_frame.attrs["encoding"] == "cp949"
    assert cp949_frame.equals(ltcgrouper.read_file(SAMPLE, encoding="cp949"))
    data = bom + SAMPLE.read_bytes().decode("cp949").encode("utf-8")
    path = tmp_path / "utf8.txt"
    path.write_bytes(data)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        frames = [ltcgrouper.read_file(path, threads=2), feed_through_pipe(data, ltcgrouper.read_file)]
    for df in frames:
        assert df.attrs["encoding"] == "utf-8"
        # The same rows; only the lengths are those of the UTF-8 bytes.
        assert_identical(df.drop(columns="length"), cp949_frame.drop(columns="length"))
        assert list(df["length"]) == [len(line) for line in data[len(bom):].split(b"\n")[:-1]]
    assert (cp949_frame["result"] == 1).sum() > 0
    # Named encodings are taken as they are.
    assert ltcgrouper.read_file(path, encoding="utf-8").equals(frames[0])
    as_cp949 = ltcgrouper.read_file(path, encoding="cp949")
    assert as_cp949.attrs["encoding"] == "cp949" and (as_cp949["result"] == -1).all()


@pytest.mark.parametrize("codec,name", [("utf-16-le", "utf-16le"), ("utf-16-be", "utf-16be")])
def test_a_utf16_file_with_a_byte_order_mark_is_read_as_utf16(tmp_path, codec, name):
    cp949_frame = ltcgrouper.read_file(SAMPLE, threads=2)
    lines = SAMPLE.read_bytes().decode("cp949").split("\n")[:-1]
    data = "\ufeff".encode(codec) + "".join(line + "\n" for line in lines).encode(codec)
    path = tmp_path / "utf16.txt"
    path.write_bytes(data)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        frames = [ltcgrouper.read_file(path, threads=2), feed_through_pipe(data, ltcgrouper.read_file),
                  ltcgrouper.read_file(path, encoding=name)]
    for df in frames:
        assert df.attrs["encoding"] == name
        # The same rows; the lengths count the UTF-16 bytes.
        assert_identical(df.drop(columns="length"), cp949_frame.drop(columns="length"))
        assert list(df["length"]) == [len(line.encode(codec)) for line in lines]
    # A character beyond the Basic Multilingual Plane is no CP949 text.
    path.write_bytes("\ufeff".encode(codec) + ("ok\n" + lines[0][:10] + "\U0001F600\n").encode(codec))
    df = ltcgrouper.read_file(path)
    assert df["stage"][0] != "input" and df["stage"][1] == "input"
    assert df["message"][1] == f"input line is not UTF-16 text that CP949 can hold (byte {2 * len(lines[0][:10]) + 1})"


def test_a_utf16_file_without_a_byte_order_mark_is_refused_once(tmp_path):
    path = tmp_path / "bare.txt"
    path.write_bytes(SAMPLE.read_bytes().decode("cp949").encode("utf-16-le"))
    with pytest.raises(ValueError, match=r"bare\.txt: it reads as UTF-16 without a byte order mark") as caught:
        ltcgrouper.read_file(path)
    assert "save it as ANSI (CP949) or UTF-8" in str(caught.value)
    # Named, it is read.
    df = ltcgrouper.read_file(path, encoding="utf-16le")
    cp949_frame = ltcgrouper.read_file(SAMPLE)
    assert_identical(df.drop(columns="length"), cp949_frame.drop(columns="length"))


def test_a_line_that_reads_as_the_other_encoding_warns(tmp_path):
    good = accepted_line()
    cases = [
        # (lines, encoding decided, first line that contradicts it)
        ([b"089"] * 20000 + [good, as_utf8(good), good, as_utf8(good)], "cp949", 20002),  # no Hangul before
        ([as_utf8(good)] * 300 + [good, as_utf8(good), good], "utf-8", 301),
    ]
    path = tmp_path / "mixed.txt"
    for lines, encoding, line in cases:
        assert len(b"\n".join(lines[:line - 1])) > 64 << 10  # past the start that decides
        path.write_bytes(b"\n".join(lines) + b"\n")
        with pytest.warns(UnicodeWarning) as caught:
            df = ltcgrouper.read_file(path, threads=3)
        assert df.attrs["encoding"] == encoding
        assert len(caught) == 1, [str(w.message) for w in caught]
        assert f"line {line} " in str(caught[0].message) and str(path) in str(caught[0].message)
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            assert ltcgrouper.read_file(path, encoding=encoding).equals(df)


def test_threads_give_identical_frames(ltcgroup, tmp_path):
    from make_lines import varied_lines

    path = tmp_path / "varied.txt"
    path.write_bytes(b"\n".join(varied_lines(40_000, seed=5)) + b"\n")  # more than one round of the workers
    one = ltcgrouper.read_file(path, threads=1)
    assert_identical(one, ltcgrouper.read_file(path, threads=8))
    expected = run_ltcgroup(ltcgroup, str(path))
    assert as_ltcgroup_csv(one, str(path), False) == expected
    every = ltcgrouper.read_file(path, threads=1, all_findings=True)
    assert_identical(every, ltcgrouper.read_file(path, threads=8, all_findings=True))
    expected = run_ltcgroup(ltcgroup, "--all-findings", str(path))
    assert as_ltcgroup_csv(every, str(path), True) == expected
    # From a pipe, which cannot be counted first: the same frame.  (The
    # feeding thread only runs because reading releases the GIL.)
    piped = feed_through_pipe(path.read_bytes(), lambda name: ltcgrouper.read_file(name, threads=8))
    assert_identical(one, piped)


def assert_identical(a: pd.DataFrame, b: pd.DataFrame) -> None:
    assert list(a.dtypes) == list(b.dtypes)
    assert a.equals(b)


def test_empty_file(tmp_path):
    path = tmp_path / "empty.txt"
    path.write_bytes(b"")
    df = ltcgrouper.read_file(path)
    frame_columns = COLUMNS[:5] + ["rule", "field", "label"] + COLUMNS[6:9]
    assert len(df) == 0 and list(df.columns[:11]) == frame_columns
    assert list(df["group"].cat.categories) == list(ltcgrouper.GROUP_CODES)


def test_file_errors(tmp_path):
    missing = tmp_path / "missing.txt"
    with pytest.raises(OSError, match="missing.txt"):
        ltcgrouper.read_file(missing)
    with pytest.raises(OSError, match=str(tmp_path)):
        ltcgrouper.read_file(tmp_path)
    unreadable = tmp_path / "unreadable.txt"
    unreadable.write_bytes(b"089\n")
    unreadable.chmod(0)
    if not os.access(unreadable, os.R_OK):  # (root reads it anyway)
        with pytest.raises(OSError, match="unreadable.txt"):
            ltcgrouper.read_file(unreadable)
    with pytest.raises(TypeError):
        ltcgrouper.read_file(3)
    with pytest.raises(TypeError):
        ltcgrouper.read_file(SAMPLE, all_findings=1)
    with pytest.raises(ValueError, match="latin-1"):
        ltcgrouper.read_file(SAMPLE, encoding="latin-1")
    for threads in (0, 1025):
        with pytest.raises(ValueError, match="threads must be from 1 to 1024"):
            ltcgrouper.read_file(SAMPLE, threads=threads)


@pytest.mark.parametrize("all_findings", [False, True])
def test_many_short_lines_as_ltcgroup_reads_them(ltcgroup, tmp_path, all_findings):
    """Far more lines than the file's start suggests (real lines, then mostly
    empty ones): the frame grows while lines are grouped, from a file and a
    pipe, on one thread and on several."""
    lines = sample_lines()
    data = b"\n".join([lines[i % len(lines)] for i in range(3000)] +
                      [lines[i % len(lines)] if i % 50 == 0 else b"" for i in range(197_000)]) + b"\n"
    path = tmp_path / "short.txt"
    path.write_bytes(data)
    one = assert_same_as_ltcgroup(ltcgroup, path, all_findings=all_findings, threads=1)
    assert one["line"].iloc[-1] == 200_000
    assert_identical(one, ltcgrouper.read_file(path, threads=8, all_findings=all_findings))
    piped = feed_through_pipe(data, lambda name: ltcgrouper.read_file(name, threads=8, all_findings=all_findings))
    assert_identical(one, piped)
