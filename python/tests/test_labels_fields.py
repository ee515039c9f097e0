"""Korean labels, chosen fields and the group categories of the frame."""
from __future__ import annotations

import os
import threading

import pandas as pd
import pytest

import ltcgrouper
from conftest import sample_lines

CHOSEN = ["form_version", "a0_institution_code", "a1_patient_name", "a2_resident_number", "a3_admission_date",
          "a5_assessment_type", "a8_education_level"]


def varied_lines() -> list[bytes]:
    """The sample's lines, and each of them cut short, with a field
    overwritten, with a NUL byte, with bytes that are not CP949 text; an
    empty line, a blank one, a long one."""
    lines = [line.rstrip(b"\r") for line in sample_lines() if line.strip()]
    out = list(lines)
    for k, line in enumerate(lines):
        fields = ltcgrouper.explain(line).fields
        out.append(line[: len(line) * (k % 12) // 12])
        f = fields[(5 * k + 3) % len(fields)]
        out.append(line[: f.position] + b"X" * f.width + line[f.position + f.width:])
        out.append(line[:40] + b"\0" + line[41:])
        name = next(f for f in fields if f.name == "a1_patient_name")
        out.append(line[: name.position] + b"\xff\x41" + line[name.position + 2:])  # not CP949 text
    return out + [b"", b" " * 30, lines[0] + b"9" * 700]


@pytest.fixture(scope="module")
def varied(tmp_path_factory):
    lines = varied_lines()
    path = tmp_path_factory.mktemp("varied") / "varied.txt"
    path.write_bytes(b"".join(line + b"\r\n" for line in lines))
    return path, lines


def values(df: pd.DataFrame, column: str) -> list:
    return [None if pd.isna(v) else v for v in df[column]]


def test_labels_are_those_of_explain(varied):
    path, lines = varied
    results = ltcgrouper.group_lines(lines, threads=4)
    assert results == [ltcgrouper.group(line) for line in lines]
    assert values(ltcgrouper.read_file(path, threads=4), "label") == [r.label for r in results]
    named = 0
    for line, r in zip(lines, results):
        e = ltcgrouper.explain(line, all_findings=True)
        assert r.label == (None if e.failure is None else e.failure.label)
        layout = {f.name: f.label for f in e.fields}
        for finding in e.findings:
            assert (finding.label is None) == (finding.field is None)
            if finding.field in layout:
                assert finding.label == layout[finding.field]
                named += 1
    assert named > len(lines) // 4
    assert "A.8 교육수준" in {r.label for r in results}

    every = ltcgrouper.read_file(path, all_findings=True)
    expected = []
    for line in lines:
        e = ltcgrouper.explain(line, all_findings=True)
        if e.accepted:
            expected.append(None)
        else:
            expected += [f.label for f in e.findings] or [e.failure.label]
            expected += [None] if e.more_findings else []
    assert values(every, "label") == expected


@pytest.mark.parametrize("threads,all_findings,encoding", [
    (1, False, "cp949"), (4, False, "cp949"), (4, True, "cp949"), (3, False, "utf-8"), (3, False, "utf-16-le"),
    (2, True, "utf-16-be")])
def test_chosen_fields_are_those_of_the_layout(varied, tmp_path, threads, all_findings, encoding):
    path, lines = varied
    if encoding == "utf-8":
        # (A UTF-8 file cannot hold the bytes that are not CP949 text.)
        lines = [line if _decodes(line) else b"" for line in lines]
        path = tmp_path / "utf8.txt"
        path.write_bytes(b"\xef\xbb\xbf" + b"".join(line.decode("cp949").encode("utf-8") + b"\r\n" for line in lines))
    elif encoding.startswith("utf-16"):
        # Offsets into a UTF-16 file (with its byte order mark) find the lines again.
        lines = [line if _decodes(line) else b"" for line in lines]
        path = tmp_path / "utf16.txt"
        path.write_bytes("\ufeff".encode(encoding) +
                         b"".join((line.decode("cp949") + "\r\n").encode(encoding) for line in lines))
    df = ltcgrouper.read_file(path, threads=threads, all_findings=all_findings, fields=CHOSEN)
    assert list(df.columns[-len(CHOSEN):]) == CHOSEN
    expected = {name: [] for name in CHOSEN}
    for number in df["line"]:
        # The line as grouping is given it: with the CR before its LF.
        layout = {f.name: f for f in ltcgrouper.explain(lines[number - 1] + b"\r").fields}
        for name in CHOSEN:
            f = layout.get(name)
            # Without a line end: an empty line's CR is no value.
            raw = "" if f is None else f.raw.rstrip("\r")
            expected[name].append(raw or None)
    for name in CHOSEN:
        assert values(df, name) == expected[name], name
    # Blanks are kept, a short line has no value, bytes that are not text are shown as such.
    assert any(v is not None and v.endswith(" ") for v in expected["a1_patient_name"])
    assert None in expected["a8_education_level"]
    assert any(v is not None and "\\xff" in v for v in expected["a1_patient_name"]) == (encoding == "cp949")


def _decodes(line: bytes) -> bool:
    try:
        line.decode("cp949")
        return True
    except UnicodeDecodeError:
        return False


def test_group_categories_are_every_code_in_order(tmp_path):
    lines = sample_lines()[:3]
    path = tmp_path / "few.txt"
    path.write_bytes(b"\n".join(lines) + b"\n")
    df = ltcgrouper.read_file(path)
    codes = [ltcgrouper.group(line).code for line in lines]
    assert len(set(codes)) < 15
    assert list(df["group"].cat.categories) == list(ltcgrouper.GROUP_CODES)
    assert len(ltcgrouper.GROUP_CODES) == 15 and list(ltcgrouper.GROUP_CODES) == sorted(ltcgrouper.GROUP_CODES)
    assert values(df, "group") == codes


@pytest.mark.parametrize("fields,error,match", [
    (["a0_institution"], ValueError, "unknown field 'a0_institution'.*'a0_institution_code'"),
    (["a3_admission_date", "nonsense"], ValueError, "unknown field 'nonsense'.*FIELD_NAMES"),
    ("a0_institution_code", TypeError, "list of field names"),
    ([3], TypeError, "must be a str"),
])
def test_bad_field_names_are_refused(varied, fields, error, match):
    with pytest.raises(error, match=match):
        ltcgrouper.read_file(varied[0], fields=fields)


def _fed(write_end: int, data: bytes) -> threading.Thread:
    """A thread that writes data into a pipe and closes it."""
    def feed():
        with os.fdopen(write_end, "wb") as out:
            out.write(data)

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    return feeder


class _ReadOnly:
    """A file object with read() alone (no readinto), giving a few bytes at a time."""
    def __init__(self, data: bytes):
        self._data, self._at = data, 0

    def read(self, n: int) -> bytes:
        n = min(n, 777)
        self._at += n
        return self._data[self._at - n:self._at]


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
@pytest.mark.parametrize("all_findings", [False, True])
def test_fields_of_a_pipe_are_those_of_the_file(varied, tmp_path, all_findings):
    """The fields come from the lines as they are grouped: a named pipe, a
    pipe's end as a file object and a file object with read() alone give the
    frame of the file, fields and all."""
    path, _ = varied
    data = path.read_bytes()
    expected = ltcgrouper.read_file(path, threads=3, all_findings=all_findings, fields=CHOSEN)
    assert expected["a1_patient_name"].notna().sum() > len(expected) // 2

    fifo = tmp_path / "lines"
    os.mkfifo(fifo)

    def write_fifo():
        with open(fifo, "wb") as out:
            out.write(data)

    writer = threading.Thread(target=write_fifo, daemon=True)
    writer.start()
    frames = {"named pipe": ltcgrouper.read_file(fifo, threads=3, all_findings=all_findings, fields=CHOSEN)}
    writer.join(timeout=5)

    read_end, write_end = os.pipe()
    feeder = _fed(write_end, data)
    with os.fdopen(read_end, "rb") as f:
        frames["pipe's end"] = ltcgrouper.read_file(f, threads=3, all_findings=all_findings, fields=CHOSEN)
    feeder.join(timeout=5)
    frames["read() alone"] = ltcgrouper.read_file(_ReadOnly(data), threads=3, all_findings=all_findings,
                                                  fields=CHOSEN)
    for how, df in frames.items():
        assert list(df.dtypes) == list(expected.dtypes), how
        assert df.equals(expected), how


def test_a_file_object_must_be_binary(tmp_path):
    path = tmp_path / "text.txt"
    path.write_text("089\n")
    with open(path, encoding="utf-8") as f, pytest.raises(TypeError, match="binary mode"):
        ltcgrouper.read_file(f)
