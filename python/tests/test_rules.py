"""Rule ids in every result, the rule catalogue as a DataFrame, hints."""
from __future__ import annotations

import pandas as pd
import pytest

import ltcgrouper
from conftest import ROOT
from test_grouping import baselines, with_field
from test_labels_fields import varied_lines

# (id, kind, reported item, message as the library gives it; None: none)
KNOWN_RULES = [
    ("version:length", "intake", "form_version", "오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. "),
    ("input:nul", "intake", None, "입력 줄에 NUL 바이트(0x00)가 있습니다 (N번째 바이트)"),
    ("A.3:date", "validation", "a3_admission_date", "오류-[A.일반적사항][3.입원일]"),
    ("A.7:range", "validation", "a7_prior_residence", "오류-[A.일반적사항][7.입원 직전 있던곳] 1~7 사이값을 입력하시오"),
    ("A.7:blank", "validation", "a7_prior_residence", "오류-[A.일반적사항][7.입원 직전 있던곳] space를 입력하시오"),
    ("rs1:2G", "classification", "g2c_severe_pain", None),
]


@pytest.fixture(scope="module")
def catalogue() -> pd.DataFrame:
    return ltcgrouper.rules()


def committed_ids() -> list[tuple[str, str]]:
    """(id, kind) of every line of the committed list of rule ids."""
    lines = (ROOT / "tests" / "rule_ids.txt").read_text(encoding="utf-8").splitlines()
    return [tuple(line.split()[:2]) for line in lines if line.strip() and not line.startswith("#")]


def test_the_catalogue_holds_every_committed_id(catalogue):
    assert catalogue["id"].is_unique
    assert sorted(zip(catalogue["id"], catalogue["kind"])) == sorted(committed_ids())
    assert list(catalogue["kind"].cat.categories) == ["intake", "validation", "classification"]


@pytest.mark.parametrize("rule,kind,item,message", KNOWN_RULES, ids=[r[0] for r in KNOWN_RULES])
def test_known_rules(catalogue, rule, kind, item, message):
    row = catalogue.set_index("id").loc[rule]
    assert row["kind"] == kind
    assert row["message"] == message
    if item is not None:
        assert row["items"][0] == item
        assert len(row["labels"]) == len(row["items"]) and all(row["labels"])
    assert set(row["versions"]) <= set(ltcgrouper.FORM_VERSIONS) and row["versions"]
    if kind == "classification":
        assert row["leads_to"] and row["accepts"]


def test_a_version_lists_its_rules_with_their_columns(catalogue):
    line = baselines()["091"]
    places = {f.name: f for f in ltcgrouper.explain(line).fields}
    for version in ("091", "u"):
        df = ltcgrouper.rules(version)
        wanted = version.upper()
        assert list(df["id"]) == [r for r, v in zip(catalogue["id"], catalogue["versions"]) if wanted in v]
    df = ltcgrouper.rules("091").set_index("id")
    checked = 0
    for rule, row in df.iterrows():
        assert len(row["from_column"]) == len(row["to_column"]) == len(row["items"])
        for item, first, last in zip(row["items"], row["from_column"], row["to_column"]):
            if item in places:
                # 1-based and inclusive; Field.position counts from 0.
                f = places[item]
                assert (first, last) == (f.position + 1, f.position + f.width), (rule, item)
                checked += 1
    assert checked > 100


# A code shaped as a version's ("0" and two digits) that no form version has.
NO_VERSION = next(c for c in (f"0{n:02d}" for n in range(99, -1, -1)) if c not in ltcgrouper.FORM_VERSIONS)


@pytest.mark.parametrize("version,error", [(NO_VERSION, ValueError), ("", ValueError), (91, TypeError)])
def test_a_version_rules_does_not_know(version, error):
    with pytest.raises(error, match="version"):
        ltcgrouper.rules(version)


def test_rule_ids_are_those_of_ltc_explain(c_interface, tmp_path):
    """read_file's rule column, group(), group_lines() and explain() all name
    the rule ltc_explain names, on lines of every stage."""
    lines = varied_lines()
    path = tmp_path / "varied.txt"
    path.write_bytes(b"".join(line + b"\n" for line in lines))
    expected = []
    for line in lines:
        if b"\0" in line:
            expected.append(("input:nul", ("input:nul",), ("",) * 6))
        else:
            expected.append(c_interface.rules(line, all_findings=True))
    failure_rules = [rule or None for rule, _, _ in expected]
    assert {r.split(":")[0] for r in failure_rules if r} >= {"version", "input"}
    assert any(r is None for r in failure_rules) and any(r and r[0].isupper() for r in failure_rules)

    df = ltcgrouper.read_file(path, threads=3)
    assert [None if pd.isna(v) else v for v in df["rule"]] == failure_rules
    results = ltcgrouper.group_lines(lines, threads=3)
    assert results == [ltcgrouper.group(line) for line in lines]
    for r, rule, (_, findings, categories) in zip(results, failure_rules, expected):
        assert r.rule == rule
        assert r.category_rules == (tuple(c or None for c in categories) if r.accepted else None)
    met = 0
    for line, (rule, findings, categories) in zip(lines, expected):
        e = ltcgrouper.explain(line, all_findings=True)
        assert (e.failure.rule if e.failure else "") == rule
        assert tuple(f.rule for f in e.findings) == findings
        if e.classification is not None:
            c = e.classification
            assert c.category_rules == tuple(c or None for c in categories)
            assert [rule is not None for rule in c.category_rules] == list(c.category_met)
            met += any(c.category_met)

    assert met > 0

    every = ltcgrouper.read_file(path, threads=3, all_findings=True)
    per_line = every.groupby("line", sort=True)["rule"].apply(lambda s: tuple(v for v in s if not pd.isna(v)))
    assert list(per_line) == [findings for _, findings, _ in expected]


def test_the_hint_of_a_date_that_does_not_exist():
    bad = with_field(baselines()["091"], "a3_admission_date", b"20230532")
    e = ltcgrouper.explain(bad, all_findings=True)
    assert e.failure.rule == "A.3:date"
    assert "존재하지 않는 날짜" in e.failure.hint and "5월 32일" in e.failure.hint
    assert e.findings[0].hint == e.failure.hint


def test_the_form_versions_are_the_library_table(catalogue):
    # A rule that every line meets lists every version, in the library's order.
    every = catalogue.set_index("id").loc["A.0:digits", "versions"]
    assert ltcgrouper.FORM_VERSIONS == tuple(every)
    assert ltcgrouper.FORM_VERSIONS[-1] == "U"
    # Each accepted line's layout is one of FORM_LAYOUTS, and its rule set is
    # worded by RULE_SETS as ltcgroup explain words it.
    import re

    named: dict[int, list[str]] = {r: re.findall(r"\d{3}", text) for r, text in ltcgrouper.RULE_SETS.items()}
    for version, line in baselines().items():
        e = ltcgrouper.explain(line)
        assert e.layout in ltcgrouper.FORM_LAYOUTS, version
        words = ltcgrouper.RULE_SETS[e.classification.rule_set]
        assert (version in named[e.classification.rule_set]) if version != "U" else words.endswith("unversioned line")
    # Every version code is named by exactly one rule set, in the library's order.
    assert sum(named.values(), []) == list(ltcgrouper.FORM_VERSIONS[:-1])
    assert ltcgrouper.RULE_SETS[2] == "forms 090 and 011"
