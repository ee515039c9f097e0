"""group, group_lines and explain against the library's C interface."""
from __future__ import annotations

import json
import random
import re
import subprocess
import sys

import pytest

import ltcgrouper
from conftest import ROOT, run_ltcgroup, sample_lines

EDUCATION_9 = "오류-[A.일반적사항][8.교육수준] 1~6 사이값을 입력하시오"
SYSTOLIC_LETTERS = "오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오"


def nul_message(offset: int) -> str:
    """The rejection of a line whose first NUL byte is at `offset` (from 0)."""
    return f"입력 줄에 NUL 바이트(0x00)가 있습니다 ({offset + 1}번째 바이트)"


def cp949(text: str) -> bytes:
    return text.encode("cp949")


def baselines() -> dict[str, bytes]:
    """An accepted sample line of every form version and the unversioned line."""
    found: dict[str, bytes] = {}
    for line in sample_lines():
        key = line[:3].decode("ascii", "replace") if line[:1] == b"0" else "U"
        if key not in found and ltcgrouper.group(line).accepted:
            found[key] = line
    return found


def place(line: bytes, name: str) -> tuple[int, int]:
    field = next(f for f in ltcgrouper.explain(line).fields if f.name == name)
    return field.position, field.width


def with_field(line: bytes, name: str, value: bytes) -> bytes:
    position, width = place(line, name)
    return line[:position] + value.ljust(width) + line[position + width:]


# (case, make the line from a baseline, expected: None = only compared with
#  the C interface, "accepted", or (stage, field, message in UTF-8))
CASES = [
    ("as it stands", lambda l: l, "accepted"),
    ("CR LF at the end", lambda l: l.rstrip(b"\r") + b"\r\n", "accepted"),
    ("no line end", lambda l: l.rstrip(b"\r"), "accepted"),
    ("education level 9", lambda l: with_field(l, "a8_education_level", b"9"),
     ("validation", "a8_education_level", EDUCATION_9)),
    ("letters in a number", lambda l: with_field(l, "a9_systolic_bp", b"x1x"),
     ("parsing", "a9_systolic_bp", SYSTOLIC_LETTERS)),
    ("cut short", lambda l: l[:200], None),
    ("longer than 600 bytes", lambda l: l.rstrip(b"\r") + b" " * 300 + b"Z" * 300, None),
    ("NUL inside", lambda l: l[:100] + b"\0" + l[101:], ("input", None, nul_message(100))),
    ("trailing blanks", lambda l: l.rstrip(b"\r") + b"   ", None),
    ("empty", lambda l: b"", None),
]


def assert_same_as_c(result: ltcgrouper.Result, c: tuple[int, bytes, bytes]) -> None:
    c_result, c_code, c_message = c
    assert result.accepted == (c_result == 1)
    if result.accepted:
        assert (result.code or "").encode("ascii").ljust(3, b"\0") == c_code
        assert result.message is None and result.message_cp949 is None
    else:
        assert result.code is None
        assert result.message_cp949 == c_message
        assert cp949(result.message) == c_message


@pytest.mark.parametrize("case,make,expected", CASES, ids=[c[0] for c in CASES])
def test_every_layout_agrees_with_the_c_interface(c_interface, case, make, expected):
    for version, base in baselines().items():
        line = make(base)
        result = ltcgrouper.group(line)
        if b"\0" not in line:  # the C function would read only what is before a NUL
            assert_same_as_c(result, c_interface.group(line))
        if expected == "accepted":
            assert result.accepted and re.fullmatch(r"A[1-7][1-3]", result.code), version
            assert result.stage == "classified"
        elif expected is not None:
            stage, field, message = expected
            assert (result.stage, result.field, result.message_cp949) == (stage, field, cp949(message)), version
            assert cp949(result.message) == result.message_cp949
            assert (result.position, result.width) == (place(base, field) if field else (None, None)), version


# (case, the line from an accepted one, offset of the first NUL)
NUL_LINES = [
    ("after the line, then 43 bytes", lambda l: l + b"\0" + bytes(range(0x41, 0x41 + 43)), None),
    ("first byte", lambda l: b"\0" + l[1:], 0),
    ("several", lambda l: l[:7] + b"\0\0" + l[9:200] + b"\0" + l[201:], 7),
    ("before CR LF", lambda l: l.rstrip(b"\r") + b"\0\r\n", None),
]


@pytest.mark.parametrize("case,make,offset", NUL_LINES, ids=[c[0] for c in NUL_LINES])
def test_a_line_with_a_nul_byte_is_rejected_whole(case, make, offset):
    """Never the result of the bytes before the NUL, for bytes and str alike."""
    base = baselines()["091"].rstrip(b"\r")
    assert ltcgrouper.group(base).accepted
    line = make(base)
    at = len(base) if offset is None else offset
    expected = ltcgrouper.Result(
        False, None, nul_message(at), cp949(nul_message(at)), None, None, None, "input", None, "input:nul", None
    )
    text = line.decode("cp949")
    assert ltcgrouper.group(line) == ltcgrouper.group(text) == expected
    # Also among other lines, on the calling thread and on several.
    for threads in (1, 4):
        results = ltcgrouper.group_lines([base, line, text] * 400, threads=threads)
        assert results[:3] == [ltcgrouper.group(base), expected, expected]
        assert results == results[:3] * 400
    for all_findings in (False, True):
        e = ltcgrouper.explain(text, all_findings=all_findings)
        assert (e.accepted, e.code, e.stage, e.message, e.classification) == (False, None, "input", nul_message(at), None)
        assert e.failure.message_cp949 == cp949(nul_message(at))
        assert e.failure.rule == "input:nul"
        assert e.findings == ((e.failure,) if all_findings else ())
        assert e.line_length == len(line.rstrip(b"\r\n").rstrip(b" "))  # the whole line, as without a NUL


def test_sample_agrees_with_the_c_interface(c_interface):
    lines = sample_lines()
    results = ltcgrouper.group_lines(lines)
    assert len(results) == len(lines)
    for line, result in zip(lines, results):
        assert_same_as_c(result, c_interface.group(line))
        assert result == ltcgrouper.group(line)
        explanation = ltcgrouper.explain(line)
        assert (explanation.accepted, explanation.code, explanation.message, explanation.stage) == (
            result.accepted, result.code, result.message, result.stage)
    assert {r.accepted for r in results} == {True, False}


def test_any_bytes_agree_with_the_c_interface(c_interface):
    rng = random.Random(7)
    bases = list(baselines().values())
    lines = []
    for _ in range(3000):
        if rng.random() < 0.5:
            lines.append(bytes(rng.randrange(256) for _ in range(rng.randrange(700))))
        else:  # a real line with a few random bytes
            line = bytearray(rng.choice(bases))
            for _ in range(rng.randint(1, 4)):
                line[rng.randrange(len(line))] = rng.randrange(256)
            lines.append(bytes(line))
    results = ltcgrouper.group_lines(lines, threads=4)
    for line, result in zip(lines, results):
        if b"\0" in line:
            assert (result.stage, result.message_cp949) == ("input", cp949(nul_message(line.index(b"\0"))))
        else:
            assert_same_as_c(result, c_interface.group(line))
        explanation = ltcgrouper.explain(line, all_findings=True)
        assert explanation.accepted == result.accepted
        assert explanation.failure is None or explanation.findings[0] == explanation.failure


def test_explain_matches_ltcgroup_json(ltcgroup, tmp_path):
    """Classification and every finding, as ltcgroup --format jsonl reports them."""
    base = baselines()["092"]
    several = with_field(with_field(base, "a8_education_level", b"9"), "a0_institution_code", b"1234567x")
    path = tmp_path / "lines.txt"
    lines = sample_lines() + [several]
    path.write_bytes(b"\n".join(lines) + b"\n")
    rows = [json.loads(row) for row in run_ltcgroup(ltcgroup, "--format", "jsonl", "--all-findings", str(path)).splitlines()]
    assert len(rows) == len(lines)
    for line, row in zip(lines, rows):
        e = ltcgrouper.explain(line, all_findings=True)
        assert (1 if e.accepted else -1, e.stage, e.code or "", e.layout, e.line_length) == (
            row["result"], row["stage"], row["group_code"], row["layout"], row["line_length"])
        assert [(f.message, f.field, f.position, f.width) for f in e.findings] == [
            (f["message"], f["field"], f["position"], f["width"]) for f in row["findings"]]
        assert e.more_findings == row["more_findings"]
        c = row["classification"]
        if c is None:
            assert e.classification is None
            continue
        k = e.classification
        assert (k.rule_set, k.adl_score, k.ulcer_total, k.skin_care_count, k.tube_feeding_indicator,
                k.parenteral_nutrition_indicator, k.major_category, k.category1_tier_count) == (
            c["rule_set"], c["adl_score"], c["ulcer_total"], c["skin_care_count"], c["tube_feeding_indicator"],
            c["parenteral_nutrition_indicator"], c["major_category"], c["category1_tier_count"])
        assert [int(m) for m in k.category_met] == c["category_met"]
        assert [s or "" for s in k.subgroup_code] == c["subgroup_code"]
    several_findings = ltcgrouper.explain(several, all_findings=True).findings
    assert len(several_findings) >= 2
    assert ltcgrouper.explain(several).findings == ()


def test_explain_decodes_the_fields():
    line = baselines()["091"]
    e = ltcgrouper.explain(line)
    assert e.fields[0].name == "form_version" and e.fields[0].raw == "091"
    rebuilt = bytearray(b" " * e.line_length)
    for f in e.fields:
        assert len(f.raw_cp949) == f.present <= f.width
        assert f.raw == f.raw_cp949.decode("cp949", "backslashreplace")
        rebuilt[f.position:f.position + f.present] = f.raw_cp949
    assert bytes(rebuilt) == line.rstrip(b"\r")[:e.line_length]
    # Hangul names come back as text.
    assert any(re.search("[가-힣]", f.raw) for f in e.fields if f.name.endswith("name"))
    # Every item carries its Korean label as the form names it.
    assert next(f for f in e.fields if f.name == "a9_systolic_bp").label == "A.9 수축기혈압"
    assert all(f.label for f in e.fields)
    short = ltcgrouper.explain(line[:100])
    assert not short.accepted and short.fields[-1].present < short.fields[-1].width


def test_str_and_bytes_agree():
    lines = sample_lines()
    texts = [line.decode("cp949") for line in lines]
    assert ltcgrouper.group_lines(texts) == ltcgrouper.group_lines(lines)
    assert ltcgrouper.group_lines([bytearray(line) for line in lines]) == ltcgrouper.group_lines(lines)
    for text, line in zip(texts, lines):
        assert ltcgrouper.group(text) == ltcgrouper.group(line)
        assert ltcgrouper.explain(text, all_findings=True) == ltcgrouper.explain(line, all_findings=True)


def test_text_that_cp949_lacks_raises_naming_the_position():
    text = baselines()["090"].decode("cp949")
    bad = text[:20] + "\U0001F600" + text[21:]
    with pytest.raises(ValueError, match=r"U\+1F600.*position 20"):
        ltcgrouper.group(bad)
    with pytest.raises(ValueError, match=r"position 20"):
        ltcgrouper.explain(bad)
    with pytest.raises(ValueError, match=r"^line 1: .*position 20"):
        ltcgrouper.group_lines([text, bad])


def test_threads_give_identical_results():
    from make_lines import varied_lines

    lines = varied_lines(5000, seed=3)
    one = ltcgrouper.group_lines(lines, threads=1)
    assert one == ltcgrouper.group_lines(lines, threads=8)
    assert one == [ltcgrouper.group(line) for line in lines]
    assert len({r.message for r in one}) > 20  # the lines are rejected by many rules


@pytest.mark.parametrize("call", [
    lambda: ltcgrouper.group(None),
    lambda: ltcgrouper.group(12),
    lambda: ltcgrouper.explain(["089"]),
    lambda: ltcgrouper.explain(b"089", all_findings="yes"),
    lambda: ltcgrouper.group_lines([b"089", 3]),
    lambda: ltcgrouper.group_lines(b"089"),
    lambda: ltcgrouper.group_lines(5),
    lambda: ltcgrouper.group_lines([b"089"], threads="4"),
])
def test_wrong_argument_types_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("threads", [0, -1, 1025, 10**30])
def test_threads_out_of_range_raise_value_error(threads):
    with pytest.raises(ValueError, match=r"threads must be from 1 to 1024, not -?\d+"):
        ltcgrouper.group_lines([b""], threads=threads)


def test_versions(c_interface):
    project = re.search(r"project\(ltcgrouper VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)
    assert ltcgrouper.__version__ == project
    assert ltcgrouper.library_version() == c_interface.version()
    assert ltcgrouper.library_version().startswith(f"ltcgrouper {project} ")


def test_pandas_is_imported_only_by_read_file():
    code = ("import sys, ltcgrouper; ltcgrouper.group_lines([b'089']); ltcgrouper.explain(b'');"
            "assert 'pandas' not in sys.modules")
    subprocess.run([sys.executable, "-c", code], check=True)
