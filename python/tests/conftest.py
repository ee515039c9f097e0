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


class CInterface:
    """kx_cf_getcode12 and ltc_version through ctypes."""

    def __init__(self, path: Path):
        self.lib = ctypes.CDLL(str(path))
        self.lib.kx_cf_getcode12.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
        self.lib.kx_cf_getcode12.restype = ctypes.c_int32
        self.lib.ltc_version.restype = ctypes.c_char_p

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
