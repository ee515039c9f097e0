"""read_files on this machine against read_file of the same lines in one
file, and the names of the major categories."""
from __future__ import annotations

import re

import pandas as pd
import pytest

import ltcgrouper
from conftest import ROOT, SAMPLE, monthly_files


@pytest.mark.parametrize("all_findings", [False, True])
def test_a_folder_is_read_file_of_its_lines(tmp_path, all_findings):
    sizes = [3000, 5000, 0, 2000]  # an empty month too
    paths, everything = monthly_files(tmp_path / "months", sizes)
    whole = tmp_path / "all.txt"
    whole.write_bytes(everything)

    df = ltcgrouper.read_files(tmp_path / "months", all_findings=all_findings, threads=2)
    expected = ltcgrouper.read_file(whole, all_findings=all_findings, threads=2)

    assert list(df.columns) == ["file", *expected.columns]
    pd.testing.assert_frame_equal(df.drop(columns=["file", "line"]), expected.drop(columns="line"))
    # Lines are numbered within their files.
    first_line = dict(zip(map(str, paths), [sum(sizes[:k]) for k in range(len(sizes))]))
    assert (df["line"] + df["file"].map(first_line).astype("int64")).equals(expected["line"])
    assert df.attrs["encoding"] == "cp949"
    assert df.attrs["encodings"] == {str(p): "cp949" for p in paths}


def test_files_in_the_order_given_and_errors(tmp_path):
    paths, _ = monthly_files(tmp_path / "months", [300, 200])
    utf8 = tmp_path / "utf8.txt"
    utf8.write_bytes(SAMPLE.read_bytes().decode("cp949").encode("utf-8"))
    df = ltcgrouper.read_files([paths[1], utf8, paths[0]])
    alone = [ltcgrouper.read_file(p) for p in (paths[1], utf8, paths[0])]
    assert list(df["file"].drop_duplicates()) == [str(paths[1]), str(utf8), str(paths[0])]
    pd.testing.assert_frame_equal(df.drop(columns="file"), ltcgrouper.cluster.concat_frames(alone))
    assert df.attrs["encoding"] == "mixed"
    assert df.attrs["encodings"][str(utf8)] == "utf-8"
    with pytest.raises(FileNotFoundError, match="no file matches"):
        ltcgrouper.read_files(tmp_path / "months", pattern="*.csv")
    with pytest.raises(OSError, match="missing.txt"):
        ltcgrouper.read_files([paths[0], tmp_path / "missing.txt"])
    with pytest.raises(ValueError, match="at least one file"):
        ltcgrouper.read_files([])
    with pytest.raises(NotADirectoryError):
        ltcgrouper.read_files(paths[0])


def test_major_categories_are_named_by_rule_set():
    names = ltcgrouper.MAJOR_CATEGORIES
    assert set(names) == set(ltcgrouper.RULE_SETS)
    # Rule set 1 decides every category; rule sets 2 and 3 have no
    # categories 4 and 5 (letters D and E) and name the others alike, but
    # category 6 differently from rule set 1.
    assert sorted(names[1]) == list("ABCDEFG")
    assert sorted(names[2]) == list("ABCFG")
    assert names[2] == names[3]
    assert names[1]["F"] != names[2]["F"]
    assert all(re.fullmatch(r"[가-힣·]+(?: [가-힣·]+)*", n) for by in names.values() for n in by.values())
    assert len(set(names[1].values())) == 7
    assert ltcgrouper.major_category_name("B", 3) == names[3]["B"]
    assert ltcgrouper.major_category_name("D", 2) is None
    assert ltcgrouper.major_category_name(None, 1) is None


def test_every_classified_line_has_its_major_categorys_name():
    deck = ROOT / "conformance" / "deck.txt"
    df = ltcgrouper.read_file(deck)
    named = ltcgrouper.major_category_names(df)
    assert isinstance(named.dtype, pd.CategoricalDtype)
    assert named.index.equals(df.index)
    classified = df["stage"] == "classified"
    assert named[~classified].isna().all()
    expected = [ltcgrouper.MAJOR_CATEGORIES[int(r)][m]
                for r, m in zip(df.loc[classified, "rule_set"], df.loc[classified, "major_category"])]
    assert list(named[classified]) == expected
    # The deck reaches every letter of every rule set.
    seen = set(zip(df.loc[classified, "rule_set"].astype(int), df.loc[classified, "major_category"]))
    assert seen == {(r, m) for r, by in ltcgrouper.MAJOR_CATEGORIES.items() for m in by}


def test_the_readme_names_the_letters_as_the_library_does():
    """python/README.md's column table names each letter of major_category
    (e.g. "B 의료고도"), each as the library does under some rule set."""
    text = (ROOT / "python" / "README.md").read_text(encoding="utf-8")
    row = next(line for line in text.splitlines() if line.startswith("| `major_category` |"))
    stated = re.findall(r"`([A-G])` ([^,;().`|]+?)(?=[,;(.|])", row)
    assert {letter for letter, _ in stated} == set("ABCDEFG")
    for letter, name in stated:
        assert name.strip() in {by[letter] for by in ltcgrouper.MAJOR_CATEGORIES.values() if letter in by}, letter
