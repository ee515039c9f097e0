"""Shared pieces of the package's tests.

The test command passes the programs built from the same sources:
  LTCGROUP     the ltcgroup program (build/release/cli/ltcgroup)
  LTC_LIBRARY  the shared library (build/release/libltcgrouper.so), called
               through its C interface with ctypes as the reference.
"""
from __future__ import annotations

import ctypes
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SAMPLE = ROOT / "samples" / "assessments.txt"
sys.path.insert(0, str(ROOT / "python" / "benchmarks"))


def _required(variable: str) -> Path:
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"set {variable} (scripts/test.sh does)")
    return Path(value)


@pytest.fixture(scope="session")
def ltcgroup() -> Path:
    return _required("LTCGROUP")


class _Finding(ctypes.Structure):
    """ltc_finding of ltcgrouper.h."""

    _fields_ = [
        ("message_cp949", ctypes.c_char * 135),
        ("message_utf8", ctypes.c_char * 208),
        ("field_name", ctypes.c_char * 48),
        ("field_position", ctypes.c_int32),
        ("field_width", ctypes.c_int32),
    ]


_RuleId = ctypes.c_char * 24


class _Explanation(ctypes.Structure):
    """ltc_explanation of ltcgrouper.h, up to the rule ids."""

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("result", ctypes.c_int32),
        ("stage", ctypes.c_int32),
        ("group_code", ctypes.c_char * 4),
        ("layout", ctypes.c_char * 4),
        ("line_length", ctypes.c_int32),
        ("failure", _Finding),
        ("numbers", ctypes.c_int32 * 6),
        ("category_met", ctypes.c_int32 * 6),
        ("subgroup_code", (ctypes.c_char * 3) * 6),
        ("major_category", ctypes.c_char * 2),
        ("category1_tier_count", ctypes.c_int32),
        ("finding_count", ctypes.c_int32),
        ("more_findings", ctypes.c_int32),
        ("findings", _Finding * 64),
        ("failure_label_utf8", ctypes.c_char * 128),
        ("finding_labels_utf8", (ctypes.c_char * 128) * 64),
        ("failure_rule", _RuleId),
        ("finding_rules", _RuleId * 64),
        ("category_rules", _RuleId * 6),
    ]


class CInterface:
    """kx_cf_getcode12, ltc_explain's rule ids and ltc_version through ctypes."""

    def __init__(self, path: Path):
        self.lib = ctypes.CDLL(str(path))
        self.lib.kx_cf_getcode12.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
        self.lib.kx_cf_getcode12.restype = ctypes.c_int32
        self.lib.ltc_version.restype = ctypes.c_char_p
        self.lib.ltc_explain.argtypes = [ctypes.c_char_p, ctypes.c_uint32, ctypes.POINTER(_Explanation)]
        self.lib.ltc_explain.restype = ctypes.c_int32

    def rules(self, line: bytes, all_findings: bool = False) -> tuple[str, tuple[str, ...], tuple[str, ...]]:
        """ltc_explain's rule ids for the line: (of the failure, of each
        finding, of the rule that met each category), "" where none."""
        e = _Explanation()
        e.size = ctypes.sizeof(e)
        assert self.lib.ltc_explain(line, 1 if all_findings else 0, ctypes.byref(e)) in (1, -1)
        def text(field) -> str:
            return bytes(field).split(b"\0", 1)[0].decode("ascii")

        return (
            text(e.failure_rule),
            tuple(text(e.finding_rules[i]) for i in range(min(e.finding_count, 64))),
            tuple(text(r) for r in e.category_rules),
        )

    def group(self, line: bytes) -> tuple[int, bytes, bytes]:
        """(result, the 3 code bytes, the message bytes up to their NUL)."""
        code = ctypes.create_string_buffer(b"\xaa" * 3, 3)
        message = ctypes.create_string_buffer(b"\xaa" * 135, 135)
        result = self.lib.kx_cf_getcode12(line, code, message)
        if result == 1:
            return result, code.raw, b""
        return result, b"", message.raw.split(b"\0", 1)[0]

    def version(self) -> str:
        return self.lib.ltc_version().decode("ascii")


@pytest.fixture(scope="session")
def c_interface() -> CInterface:
    return CInterface(_required("LTC_LIBRARY"))


def sample_lines() -> list[bytes]:
    """The sample's lines as ltcgroup reads them (LF ends a line; CR stays)."""
    data = SAMPLE.read_bytes()
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def run_ltcgroup(ltcgroup: Path, *args: str) -> bytes:
    return subprocess.run([str(ltcgroup), *args], check=True, stdout=subprocess.PIPE).stdout


def monthly_files(folder, sizes):
    """Files of varied lines, one per month (and a file that is not a
    month's), and the same lines in one run of bytes."""
    from make_lines import varied_lines

    folder.mkdir()
    paths, everything = [], b""
    for month, size in enumerate(sizes, start=1):
        data = b"".join(line + b"\n" for line in varied_lines(size, seed=month))
        path = folder / f"2024-{month:02}.txt"
        path.write_bytes(data)
        paths.append(path)
        everything += data
    (folder / "notes.md").write_text("not a month's file\n")
    return paths, everything
