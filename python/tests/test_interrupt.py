"""Ctrl-C stops long calls: KeyboardInterrupt from inside the call, no thread left."""
from __future__ import annotations

import os
import signal
import subprocess
import sys

import pytest

from conftest import SAMPLE

# Runs one call in a child process.  The call's function in _core is wrapped
# so that the child says "started" once it runs, and a profile of C calls
# tells whether it ended by returning or by raising.  After the
# KeyboardInterrupt the child reports how it ended and the threads left in
# the process.
CHILD = r"""
import os, signal, sys, threading
# Python leaves SIGINT alone when it starts ignored (a test run started in
# the background of a script): Ctrl-C must raise here whatever ran the tests.
signal.signal(signal.SIGINT, signal.default_int_handler)
import ltcgrouper
from ltcgrouper import _core

what, argument, sample = sys.argv[1:]
name = "read_stream" if what == "read_file" else "group_many"
inner = getattr(_core, name)
ends = []

def profile(frame, event, arg):
    if arg is inner and event in ("c_return", "c_exception"):
        ends.append(event)

def watched(*args):
    print("started", flush=True)
    sys.setprofile(profile)
    try:
        return inner(*args)
    finally:
        sys.setprofile(None)

setattr(_core, name, watched)
if what == "group_lines":
    lines = open(sample, "rb").read().split(b"\n") * 40_000  # about 3,000,000
try:
    if what == "read_file":
        ltcgrouper.read_file(argument, threads=4)
    else:
        ltcgrouper.group_lines(lines, threads=int(argument))
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", ends, len(os.listdir("/proc/self/task")), threading.active_count(), flush=True)
"""

# (case, what, argument): /dev/zero is one endless line; the child's stdin
# is a pipe that stays open and silent.
CASES = [
    ("read_file of /dev/zero", "read_file", "/dev/zero"),
    ("read_file of a silent pipe", "read_file", "/dev/stdin"),
    ("group_lines on this thread", "group_lines", "1"),
    ("group_lines on four threads", "group_lines", "4"),
]


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="counts the process's threads in /proc")
@pytest.mark.parametrize("case,what,argument", CASES, ids=[c[0] for c in CASES])
def test_ctrl_c_interrupts_the_call(case, what, argument):
    silent, write_end = os.pipe()
    try:
        child = subprocess.Popen([sys.executable, "-c", CHILD, what, argument, str(SAMPLE)], stdin=silent,
                                 stdout=subprocess.PIPE, text=True)
    finally:
        os.close(silent)
    try:
        assert child.stdout.readline() == "started\n"
        try:  # let the call get going; then Ctrl-C
            child.wait(timeout=0.5)
        except subprocess.TimeoutExpired:
            pass
        child.send_signal(signal.SIGINT)
        # The timeout only keeps a call that ignores the signal from hanging the tests.
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
        os.close(write_end)
    # Raised from inside the call (not after it ran to its end), and only
    # the main thread is left.
    assert out == "interrupted ['c_exception'] 1 1\n"
    assert child.returncode == 0


# Ctrl-C during read_file's first import of pandas: a finder on sys.meta_path
# raises KeyboardInterrupt when the import reaches the named module (deep in
# pandas, or in numpy on the way).  Every later read_file and rules() in the
# same interpreter must work.
IMPORT_CHILD = r"""
import sys, importlib.abc
import ltcgrouper

target, sample = sys.argv[1:]

class Interrupt(importlib.abc.MetaPathFinder):
    fired = False
    def find_spec(self, name, path, module=None):
        if name == target and not Interrupt.fired:
            Interrupt.fired = True
            raise KeyboardInterrupt
        return None

sys.meta_path.insert(0, Interrupt())
try:
    ltcgrouper.read_file(sample)
    print("not interrupted")
except KeyboardInterrupt:
    pass
for _ in range(2):
    df = ltcgrouper.read_file(sample)
    print(len(df), df["group"].dtype.name, len(ltcgrouper.rules()) > 0)
"""


@pytest.mark.parametrize("target", ["pandas.core.frame", "pandas.core.arrays.integer", "pandas.core.dtypes.common",
                                    "pandas.arrays", "numpy.core._methods"])
def test_an_interrupted_import_of_pandas_leaves_read_file_usable(target):
    import ltcgrouper

    lines = len(ltcgrouper.read_file(SAMPLE))
    child = subprocess.run([sys.executable, "-c", IMPORT_CHILD, target, str(SAMPLE)], capture_output=True, text=True,
                           timeout=120)
    assert child.returncode == 0, child.stderr
    assert child.stdout.splitlines() == [f"{lines} category True"] * 2, child.stdout
