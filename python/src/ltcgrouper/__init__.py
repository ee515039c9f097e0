"""Patient grouping for long-term care hospitals.

Groups fixed-width CP949 assessment lines into the payment groups "A11" to
"A73", or rejects them with the Korean message that names the form item to
correct, using the ltcgrouper library compiled into this package.

    import ltcgrouper
    r = ltcgrouper.group(line)                  # str, or CP949 bytes
    r.accepted, r.code, r.message
    e = ltcgrouper.explain(line, all_findings=True)
    df = ltcgrouper.read_file("assessments.txt")   # needs pandas
    ltcgrouper.rules()                          # every check, by its rule id
    ltcgrouper.read_files("/data/assessments")  # many files, one frame

`group_lines` and `read_file` group on several threads without holding the
GIL; their results are in input order and do not depend on the number of
threads.  Ctrl-C (KeyboardInterrupt) stops them promptly.
ltcgrouper.cluster reads a folder of files on a Dask cluster.
"""
from __future__ import annotations

import gc
import io
import os
import re
import stat
import warnings
from dataclasses import dataclass
from typing import TYPE_CHECKING, BinaryIO, Iterable, NamedTuple, Optional, Union

from . import _core

if TYPE_CHECKING:  # pandas is needed by read_file only
    import pandas

__all__ = [
    "FIELD_NAMES",
    "FORM_LAYOUTS",
    "FORM_VERSIONS",
    "GROUP_CODES",
    "MAJOR_CATEGORIES",
    "Classification",
    "Explanation",
    "Field",
    "Finding",
    "Result",
    "RULE_SETS",
    "explain",
    "group",
    "group_lines",
    "library_version",
    "major_category_name",
    "major_category_names",
    "read_file",
    "read_files",
    "rules",
    "__version__",
]

#: The version of this package and of the library it carries.
__version__: str = _core.version

#: Bytes of a line the library looks at, at most.
MAX_LINE: int = _core.max_line

Line = Union[str, bytes, bytearray]

#: The fifteen group codes, in order: the categories of read_file's group column.
GROUP_CODES: tuple[str, ...] = tuple(_core.group_codes)


class Result(NamedTuple):
    """The result of grouping one line (a named tuple).

    accepted       True when the line was accepted and classified.
    code           the group code, "A11" .. "A73"; None when the line was
                   rejected or no group applies.
    message        the rejection message (Korean text); None when accepted.
    message_cp949  the same message as the library returns it (CP949 bytes).
    field          the record field of the item the message names, e.g.
                   "a8_education_level"; None when it names none.
    position       0-based byte position of that item on the line, and
    width          its width in bytes; None when the item has no place on
                   the line.
    stage          where grouping ended: "parsing", "validation",
                   "classified", or "input": the line never reached the
                   library, because it holds a NUL byte (message "입력 줄에
                   NUL 바이트(0x00)가 있습니다 (N번째 바이트)") or is a line
                   of a UTF-8 file that could not be converted to CP949.
    label          the Korean label of the item `field` names, as the form
                   names it, e.g. "A.8 교육수준"; None when it names none.
    rule           the id of the check that rejected the line, e.g.
                   "A.8:range" (rules() describes each); None when accepted.
                   An id keeps its meaning for good, whatever the message.
    category_rules  accepted: the ids of the rules that met categories 1
                   to 6, e.g. "rs3:2G" (None where a category was not met);
                   None when rejected.
    """

    accepted: bool
    code: Optional[str]
    message: Optional[str]
    message_cp949: Optional[bytes]
    field: Optional[str]
    position: Optional[int]
    width: Optional[int]
    stage: str
    label: Optional[str]
    rule: Optional[str]
    category_rules: Optional[tuple[Optional[str], ...]]


@dataclass(frozen=True, slots=True)
class Finding:
    """One failing rule: its message and the form item it names, with the
    item's Korean label and the rule's id (see Result).

    hint   what the rule wants, said plainly with what the line holds there,
           e.g. "존재하지 않는 날짜입니다 (5월 32일, 이 줄: '19740532')";
           None when the rule has no hint.
    """

    message: str
    message_cp949: bytes
    field: Optional[str]
    position: Optional[int]
    width: Optional[int]
    label: Optional[str]
    rule: Optional[str]
    hint: Optional[str]


@dataclass(frozen=True, slots=True)
class Classification:
    """How an accepted line was classified.

    rule_set              the rule set of the line's form version; RULE_SETS
                          names the versions of each.
    category_met          categories 1 to 6: whether each was met.
    subgroup_code         the rule label that met each category ("2I"),
                          None where the category was not met.
    major_category        "A" .. "G".
    category_rules        the id of the rule that met each category
                          ("rs3:2I"), None where the category was not met.
    """

    rule_set: int
    adl_score: int
    ulcer_total: int
    skin_care_count: int
    tube_feeding_indicator: int
    parenteral_nutrition_indicator: int
    category_met: tuple[bool, bool, bool, bool, bool, bool]
    subgroup_code: tuple[Optional[str], ...]
    major_category: Optional[str]
    category1_tier_count: int
    category_rules: tuple[Optional[str], ...]


@dataclass(frozen=True, slots=True)
class Field:
    """One field of a line's layout.

    name       the record field, e.g. "a8_education_level".
    position   0-based byte position on the line; width its width in bytes.
    present    bytes the line actually holds there (0 .. width).
    raw        those bytes decoded from CP949 (bytes that are not CP949 text
               shown as \\xNN); raw_cp949 the bytes themselves.
    label      the form item's Korean label, e.g. "A.9 수축기혈압".
    """

    name: str
    position: int
    width: int
    present: int
    raw: str
    raw_cp949: bytes
    label: str


@dataclass(frozen=True, slots=True)
class Explanation:
    """Everything the library reports about one line.

    accepted, code, stage  as in Result.
    layout         the line's layout: the version whose layout its lines have
                   ("089" for 089 and 010; "U"), one of FORM_LAYOUTS.
    line_length    bytes of the line after its line end was cut.
    failure        the first failure (what group() reports); None when
                   accepted.
    classification  the indicators and categories; None unless classified.
    findings       with all_findings=True, every failing rule in the order
                   of the form (the first is `failure`); empty otherwise or
                   when accepted.
    more_findings  True when there were more findings than the library
                   reports (64).
    fields         the line decoded: every field of its layout, in line order.
    """

    accepted: bool
    code: Optional[str]
    stage: str
    layout: str
    line_length: int
    failure: Optional[Finding]
    classification: Optional[Classification]
    findings: tuple[Finding, ...]
    more_findings: bool
    fields: tuple[Field, ...]

    @property
    def message(self) -> Optional[str]:
        """The rejection message; None when accepted."""
        return None if self.failure is None else self.failure.message


_make_result = Result._make


def _as_cp949(line: object, index: Optional[int] = None) -> bytes:
    where = "" if index is None else f"line {index}: "
    if type(line) is bytes:
        return line
    if isinstance(line, str):
        try:
            return line.encode("cp949")
        except UnicodeEncodeError as e:
            ch = line[e.start]
            raise ValueError(
                f"{where}character {ch!r} (U+{ord(ch):04X}) at position {e.start} (counting from 0) "
                f"has no CP949 code"
            ) from None
    if isinstance(line, (bytes, bytearray)):
        return bytes(line)
    raise TypeError(f"{where}a line must be str or bytes, not {type(line).__name__}")


#: The most threads a call accepts, and the most it starts.
MAX_THREADS = 1024
_THREADS_USED = 64


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return min(os.cpu_count() or 1, _THREADS_USED)
    if isinstance(threads, bool) or not isinstance(threads, int):
        raise TypeError(f"threads must be an int or None, not {type(threads).__name__}")
    if not 1 <= threads <= MAX_THREADS:
        raise ValueError(f"threads must be from 1 to {MAX_THREADS}, not {threads}")
    return threads


def group(line: Line) -> Result:
    """Groups one assessment line.

    line: bytes (CP949, passed as they are) or str (encoded to CP949 first; a
    character CP949 lacks raises ValueError naming its position).  The library
    reads at most the first 600 bytes; a trailing CR LF and trailing blanks
    are allowed.  A line that holds a NUL byte is rejected whole with stage
    "input" (the library would read only the bytes before it).
    """
    return _make_result(_core.group(line if type(line) is bytes else _as_cp949(line)))


def group_lines(lines: Iterable[Line], threads: Optional[int] = None) -> list[Result]:
    """Groups many lines on `threads` threads (default: every core).

    Returns one Result per line, in input order; the results do not depend on
    the number of threads (1 to 1024; at most 64 are started).  The GIL is
    released while the lines are grouped; Ctrl-C raises KeyboardInterrupt
    promptly, with no thread left running.
    """
    n = _threads(threads)
    if isinstance(lines, (str, bytes, bytearray)):
        raise TypeError("group_lines takes an iterable of lines; for one line use group()")
    data = [line if type(line) is bytes else _as_cp949(line, i) for i, line in enumerate(lines)]
    # Many small objects at once: the cycle collector, run again and again
    # while they are made, would find nothing to collect.
    collecting = gc.isenabled()
    gc.disable()
    try:
        return _core.group_many(data, n, Result)
    finally:
        if collecting:
            gc.enable()


def explain(line: Line, all_findings: bool = False) -> Explanation:
    """Groups one line as group() does and reports how the result came about.

    With all_findings=True validation goes on after the first failure and
    every failing rule is reported (each mistake once).  The line's fields
    are decoded in `fields` whether or not it is accepted.  A line that holds
    a NUL byte is rejected with stage "input" (its `fields` show the bytes
    before the NUL, as the library reads them).
    """
    if not isinstance(all_findings, bool):
        raise TypeError(f"all_findings must be a bool, not {type(all_findings).__name__}")
    data = _as_cp949(line)
    result, stage, code, layout, length, failure, classification, findings, more = _core.explain(data, all_findings)
    return Explanation(
        accepted=result == 1,
        code=code,
        stage=stage,
        layout=layout,
        line_length=length,
        failure=None if failure is None else Finding(*failure),
        classification=None if classification is None else Classification(*classification),
        findings=tuple(Finding(*f) for f in findings),
        more_findings=more,
        fields=tuple(
            Field(name, position, width, present, raw.decode("cp949", "backslashreplace"), raw, label)
            for name, position, width, present, raw, label in _core.layout_fields(data)
        ),
    )


def library_version() -> str:
    """The library's own version text (ltc_version()): "ltcgrouper X.Y.Z (forms ...)"."""
    return _core.library_version()


#: The form versions rules() takes, in the library's order: the version
#: codes, and "U" for the unversioned line (the library's table of versions).
FORM_VERSIONS: tuple[str, ...] = tuple(v["label"] for v in _core.form_versions())

#: The layouts of the lines, each named by its first version ("089" for 089
#: and 010; "U"), in the library's order.
FORM_LAYOUTS: tuple[str, ...] = tuple(dict.fromkeys(v["layout"] for v in _core.form_versions()))

#: The versions each rule set applies to, in words: {1: "forms 089 and 010,
#: unversioned line", ...}.
RULE_SETS: dict[int, str] = {v["rule_set"]: v["rule_set_en"] for v in _core.form_versions()}

# The library's catalogue names each major category where it maps it to
# group codes: the condition of a group code's rule starts "주 범주 C(의료중도)",
# under the rule sets of that rule's form versions.
_MAJOR_NAMED = re.compile(r"주 범주 (?P<letter>[A-G])\((?P<name>[^()]+)\)")


def _major_category_names() -> dict[int, dict[str, str]]:
    rule_set_of = {v["label"]: v["rule_set"] for v in _core.form_versions()}
    names: dict[int, dict[str, str]] = {r: {} for r in sorted(set(rule_set_of.values()))}
    for rule in _core.rules(None):
        versions, accepts = rule[3], rule[7]
        found = _MAJOR_NAMED.match(accepts) if rule[1] == 3 else None
        if found is None:
            continue
        for version in versions:
            known = names[rule_set_of[version]].setdefault(found["letter"], found["name"])
            if known != found["name"]:
                raise ImportError(f"the library names major category {found['letter']} both {known!r} and "
                                  f"{found['name']!r} under rule set {rule_set_of[version]}")
    return {r: dict(sorted(n.items())) for r, n in names.items()}


#: The Korean name of each major category ("A" .. "G", the major_category of
#: a classified line) under each rule set, as the library names them:
#: {1: {"A": "의료최고도", "B": "의료고도", ...}, 2: {...}, 3: {...}}.  A
#: letter that cannot occur under a rule set is missing there (D and E occur
#: under rule set 1 only); G is the line that meets no category.
MAJOR_CATEGORIES: dict[int, dict[str, str]] = _major_category_names()


def major_category_name(major_category: Optional[str], rule_set: Optional[int]) -> Optional[str]:
    """The Korean name of a major category letter under a rule set
    (MAJOR_CATEGORIES), e.g. major_category_name("F", 3) ->
    "재활·치매 증상·장루 관리"; None when either is None or the rule set has
    no such letter."""
    if major_category is None or rule_set is None:
        return None
    return MAJOR_CATEGORIES.get(int(rule_set), {}).get(major_category)


def major_category_names(df: "pandas.DataFrame") -> "pandas.Series":
    """The Korean name of each row's major category, by its rule set, for a
    frame of read_file (or read_files): a categorical Series on df's index,
    missing where the line was not classified.  The categories are the
    names in the order of the letters.

        df["major_category_name"] = ltcgrouper.major_category_names(df)
    """
    pd = _import_pandas()
    order = list(dict.fromkeys(
        MAJOR_CATEGORIES[r][letter] for letter in "ABCDEFG" for r in MAJOR_CATEGORIES if letter in MAJOR_CATEGORIES[r]))
    letters = df["major_category"].astype("object")
    rule_sets = df["rule_set"]
    names = pd.Series(None, index=df.index, dtype="object")
    for rule_set, by_letter in MAJOR_CATEGORIES.items():
        chosen = (rule_sets == rule_set).fillna(False).to_numpy(dtype=bool)
        names[chosen] = letters[chosen].map(by_letter)
    return names.astype(pd.CategoricalDtype(order))

def _import_pandas():
    """pandas, imported on first use.  An import stopped part-way (Ctrl-C,
    or any other error) leaves in sys.modules the submodules that finished
    while the packages that hold them were dropped; the next import would
    reuse them and fail.  They are dropped too, so that a later call imports
    afresh.  Modules that finished whole (numpy, once its import is done) are
    kept."""
    import sys

    before = set(sys.modules)
    try:
        import pandas
    except BaseException:
        def orphan(name: str) -> bool:
            parts = name.split(".")
            return any(".".join(parts[:i]) not in sys.modules for i in range(1, len(parts)))

        for name in [m for m in list(sys.modules) if m not in before and orphan(m)]:
            sys.modules.pop(name, None)
        raise
    return pandas


_RULE_KINDS = ("intake", "validation", "classification")


def rules(version: Optional[str] = None) -> "pandas.DataFrame":
    """The library's rule catalogue: every check it makes, one row each, in
    the library's order (the line's checks, the items' checks as they run,
    then the classification's rules).  Needs pandas.

    Columns:
      id         the rule id that Result.rule, Finding.rule and read_file's
                 rule column carry, e.g. "A.7:range", "version:length",
                 "rs1:2G".  An id keeps its meaning for good; the id of a
                 retired check is never reused.
      kind       "intake" (the line as a whole: its version, length, digit
                 items, NUL bytes, encoding), "validation" (a rule of the
                 form's items) or "classification" (indicators, categories,
                 major category, group); a categorical in that order.
      section    the form's section as the messages name it ("A.일반적사항");
                 None when none.
      versions   the form versions it applies to, a tuple such as
                 ("089", "010", ..., "U").
      items      the record fields it reads, the reported one first (a tuple),
      labels     and their Korean labels as the form names them ("A.7 ...").
      condition  when it is checked, in Korean ("A.5 평가구분이 1일 때");
                 None when always.
      accepts    what passes, in Korean ("1~7", "YYYYMMDD 형식의 있는 날짜");
                 for a classification rule, the condition that must hold.
      message    its message exactly as group() gives it (an intake message
                 that counts bytes shows "N"); None for classification rules.
      leads_to   classification: what it leads to ("범주 2 충족 (2G)").
      note       why no line can make the check fail, where that is so.

    version: one of FORM_VERSIONS ("091", or "U" for the unversioned line).
    Then only the rules that apply to that version are listed, with two more
    columns, one number per item in `items`: from_column and to_column, the
    item's first and last byte on a line of that version counted from 1
    (the way the Korean guide gives 위치: "64~66번째 글자"; unlike
    Result.position, which counts from 0), None where that version's line
    has no such item.
    """
    if version is not None:
        if not isinstance(version, str):
            raise TypeError(f"version must be a str or None, not {type(version).__name__}")
        if version.strip().upper() not in FORM_VERSIONS:
            raise ValueError(f"version must be one of {', '.join(FORM_VERSIONS)}, not {version!r}")
        version = version.strip().upper()
    pd = _import_pandas()

    def text(value: str) -> Optional[str]:
        return value or None

    rows = []
    for (rule_id, kind, section, versions, items, labels, condition, accepts, message, leads_to, note,
         places) in _core.rules(version):
        if version is not None and version not in versions:
            continue
        row = {
            "id": rule_id,
            "kind": _RULE_KINDS[kind - 1],
            "section": text(section),
            "versions": tuple(versions),
            "items": tuple(items),
            "labels": tuple(labels),
            "condition": text(condition),
            "accepts": text(accepts),
            "message": text(message),
            "leads_to": text(leads_to),
            "note": text(note),
        }
        if version is not None:
            placed = [(position, width) if width > 0 and position >= 0 else None for position, width in places]
            row["from_column"] = tuple(None if p is None else p[0] + 1 for p in placed)
            row["to_column"] = tuple(None if p is None else p[0] + p[1] for p in placed)
        rows.append(row)
    columns = ["id", "kind", "section", "versions", "items", "labels", "condition", "accepts", "message",
               "leads_to", "note"]
    if version is not None:
        columns += ["from_column", "to_column"]
    df = pd.DataFrame(rows, columns=columns)
    df["kind"] = pd.Categorical(df["kind"], categories=_RULE_KINDS)
    return df


#: Every record field name that read_file's fields= takes.
FIELD_NAMES: tuple[str, ...] = tuple(_core.field_names())


def _chosen_fields(fields: Iterable[str]) -> list[str]:
    if isinstance(fields, (str, bytes)):
        raise TypeError("fields takes a list of field names, e.g. fields=['a0_institution_code']")
    chosen = []
    for field in fields:
        if not isinstance(field, str):
            raise TypeError(f"a field name must be a str, not {type(field).__name__}")
        if field not in FIELD_NAMES:
            import difflib

            near = difflib.get_close_matches(field, FIELD_NAMES, n=3, cutoff=0.5)
            shown = near or list(FIELD_NAMES[:3])
            raise ValueError(
                f"unknown field {field!r}; valid names include {', '.join(map(repr, shown))} "
                f"(ltcgrouper.FIELD_NAMES lists all {len(FIELD_NAMES)})"
            )
        if field not in chosen:
            chosen.append(field)
    return chosen


def _regular_size(f) -> int:
    """The size of the regular file behind a file object; 0 for a pipe, a
    device or an object without a descriptor (the frame's first guess)."""
    try:
        st = os.fstat(f.fileno())
    except (AttributeError, OSError, ValueError, io.UnsupportedOperation):
        return 0
    return st.st_size if stat.S_ISREG(st.st_mode) else 0


_CP949_NAMES = {"cp949", "ms949", "uhc", "euc-kr", "euckr"}
_UTF8_NAMES = {"utf-8", "utf8"}
_UTF16_NAMES = {"utf-16le": "utf-16le", "utf16le": "utf-16le", "utf-16-le": "utf-16le",
                "utf-16be": "utf-16be", "utf16be": "utf-16be", "utf-16-be": "utf-16be"}


def read_file(
    path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", BinaryIO],
    encoding: str = "auto",
    threads: Optional[int] = None,
    all_findings: bool = False,
    fields: Iterable[str] = (),
) -> "pandas.DataFrame":
    """Groups every line of a file into a pandas DataFrame (pandas is needed).

    path: a file name (a regular file, a named pipe or a device such as
    /dev/stdin), or a file object opened in binary mode (sys.stdin.buffer, a
    pipe's end, io.BytesIO, gzip.open(..., "rb")), read from where it stands
    to its end and not closed.

    Lines are read as the ltcgroup program reads them: one row per line, in
    file order, empty lines, over-long lines and a last line without LF
    included; lines end at LF and a CR before it is left for the library to
    cut.  A line that holds a NUL byte is a row with stage "input".

    encoding: "auto" (the default) decides from the file's start, as ltcgroup
    does: UTF-16 when it starts with a UTF-16 byte order mark (Notepad's
    "Unicode"), UTF-8 when it starts with a UTF-8 byte order mark or its
    first 64 KB are valid UTF-8 holding Hangul, CP949 otherwise; a file that
    reads as UTF-16 without a byte order mark raises ValueError saying so
    (once, for the file).  If a later line reads as the other encoding, a
    UnicodeWarning names the first such line.  "cp949": lines passed as they
    are.  "utf-8", "utf-16le", "utf-16be": each line converted to CP949
    first, a leading byte order mark dropped; a line that cannot be converted
    (in UTF-16 also a character beyond the Basic Multilingual Plane) is a row
    with stage "input".  In UTF-16 a line ends at the LF character, and
    length counts the file's bytes.  The frame's attrs["encoding"] says which
    encoding was used ("cp949", "utf-8", "utf-16le" or "utf-16be").

    Columns, as in ltcgroup's CSV: line (1-based), length (bytes, without the
    LF), result (1 or -1), group, stage, rule (the id of the check that
    rejected the line, e.g. "A.8:range", see rules(); ltcgroup's CSV has it
    as its last column), field, label (the
    Korean label of the item `field` names, e.g. "A.8 교육수준"), position,
    width, message;
    then the classification of classified lines: rule_set, adl_score,
    ulcer_total, skin_care_count, tube_feeding_indicator,
    parenteral_nutrition_indicator, category1_met .. category6_met with
    category1_subgroup_code .. category6_subgroup_code, major_category and
    category1_tier_count (missing for lines not classified).

    Types: line and length int64, result int8; the texts (group, stage, rule,
    field, label, message, the subgroup codes, major_category) are
    categoricals, missing where the CSV is empty; the group column's
    categories are the fifteen codes of GROUP_CODES in order, whether or not
    they occur; the other numbers are nullable Int16 and
    the category flags nullable booleans, missing (<NA>) where the CSV is
    empty or the line was not classified.

    With all_findings=True a rejected line gives one row per failing rule
    with a `finding` column numbering them (before rule), as `ltcgroup
    --all-findings`.

    fields: record field names (as Explanation.fields names them, e.g.
    "a0_institution_code", "a3_admission_date"; FIELD_NAMES lists them all)
    whose values are added as columns of that name, after the others: the
    field's bytes on the line, decoded from CP949 exactly as they stand
    (blanks kept, as Field.raw shows them; the line end is no part of a
    value), or None where the line holds none of them (a short line, a layout without that field, a line of a
    UTF-8 file that could not be converted).  They are taken from the lines
    as they are grouped, so a pipe serves as well as a file.  An unknown
    name raises ValueError.

    The lines are grouped on `threads` threads (default: every core; 1 to
    1024, at most 64 started) without the GIL; the frame does not depend on
    their number.  Ctrl-C raises KeyboardInterrupt promptly, also while a pipe
    or device gives no line end.  A missing or unreadable file raises OSError
    naming it.
    """
    is_name = isinstance(path, (str, bytes, os.PathLike))
    if not is_name and not (hasattr(path, "readinto") or hasattr(path, "read")):
        raise TypeError(f"path must be str, bytes, os.PathLike or a binary file object, not {type(path).__name__}")
    if not isinstance(encoding, str):
        raise TypeError(f"encoding must be a str, not {type(encoding).__name__}")
    kind = encoding.strip().lower().replace("_", "-")
    if kind in _CP949_NAMES:
        kind = "cp949"
    elif kind in _UTF8_NAMES:
        kind = "utf-8"
    elif kind in _UTF16_NAMES:
        kind = _UTF16_NAMES[kind]
    elif kind != "auto":
        raise ValueError(f"encoding must be 'auto', 'cp949', 'utf-8', 'utf-16le' or 'utf-16be', not {encoding!r}")
    if not isinstance(all_findings, bool):
        raise TypeError(f"all_findings must be a bool, not {type(all_findings).__name__}")
    n = _threads(threads)
    pd = _import_pandas()

    chosen = _chosen_fields(fields)
    if is_name:
        name = os.fsdecode(path)
        with open(path, "rb", buffering=0) as f:
            columns, used, other_line = _core.read_stream(f, name, kind, n, all_findings, chosen, _regular_size(f))
    else:
        name = getattr(path, "name", None)
        name = os.fsdecode(name) if isinstance(name, (str, bytes)) else "<stream>"
        columns, used, other_line = _core.read_stream(path, name, kind, n, all_findings, chosen, _regular_size(path))
    if other_line is not None:
        other = "CP949" if used == "utf-8" else "UTF-8"
        warnings.warn(
            f"{name}: read as {used.upper()} (decided from its start), but line {other_line} reads as {other}; "
            f"pass encoding= to choose",
            UnicodeWarning,
            stacklevel=2,
        )
    if not all_findings:
        del columns["finding"]
    data = {}
    for name, value in columns.items():
        if not isinstance(value, tuple):
            data[name] = value
        elif value[0] == "category":
            data[name] = pd.Categorical.from_codes(value[1], categories=value[2])
        elif value[0] == "bool":
            data[name] = pd.arrays.BooleanArray(value[1], value[2])
        else:
            data[name] = pd.arrays.IntegerArray(value[1], value[2])
    df = pd.DataFrame(data, copy=False)
    df.attrs["encoding"] = used
    return df


# Many files on this machine (read_file of each, in one frame); imported last:
# it uses read_file.
from .files import read_files  # noqa: E402
