# The compiled part of ltcgrouper; use the functions of the package instead.
from typing import Any, Optional, TypeVar

import numpy

_T = TypeVar("_T", bound=tuple)

version: str
max_line: int
max_findings: int
group_codes: list[str]

# (message, message_cp949, field, position, width, label, rule, hint)
_Finding = tuple[str, bytes, Optional[str], Optional[int], Optional[int], Optional[str], Optional[str], Optional[str]]
_Result = tuple[
    bool,
    Optional[str],
    Optional[str],
    Optional[bytes],
    Optional[str],
    Optional[int],
    Optional[int],
    str,
    Optional[str],
    Optional[str],
    Optional[tuple[Optional[str], ...]],
]

def library_version() -> str: ...
def form_versions() -> list[dict[str, Any]]: ...
def group(line: bytes) -> _Result: ...
def group_many(lines: list[bytes], threads: int, result_type: type[_T]) -> list[_T]: ...
def explain(
    line: bytes, all_findings: bool
) -> tuple[int, str, Optional[str], str, int, Optional[_Finding], Optional[tuple], list[_Finding], bool]: ...
def layout_fields(line: bytes) -> list[tuple[str, int, int, int, bytes, str]]: ...
def library_seconds(lines: list[bytes]) -> float: ...
# source: a binary file object (readinto or read); size: of the regular file
# behind it, else 0.  encoding: "auto", "cp949", "utf-8", "utf-16le" or
# "utf-16be".  Returns (columns, the encoding used, with "auto" the first line
# that reads as the other encoding or None).  fields: record field names,
# each added as a column (a list of str or None).
def read_stream(
    source: Any, name: str, encoding: str, threads: int, all_findings: bool, fields: list[str], size: int
) -> tuple[
    dict[str, numpy.ndarray | list[Optional[str]] | tuple[str, numpy.ndarray, numpy.ndarray | list[str]]],
    str,
    Optional[int],
]: ...
def field_names() -> list[str]: ...
# (id, kind 1..3, section, versions, items, labels, condition, accepts,
# message, leads_to, note, places): texts "" when empty; places, with a
# version, the (0-based position, width) of each item, (-1, 0) where none.
def rules(
    version: Optional[str],
) -> list[
    tuple[str, int, str, list[str], list[str], list[str], str, str, str, str, str, Optional[list[tuple[int, int]]]]
]: ...
