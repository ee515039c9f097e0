"""Checks a harness's results file against ltcgroup's own rows for the deck.

Usage: expected_standin.py LTCGROUP DECK RESULTS

Stands in for `ltcgroup verify EXPECTED RESULTS` where no expected results
are given: the expected rows (line, result, group, message) are taken from
ltcgroup's CSV for DECK.  Prints each mismatch; exit status 1 if any.
"""
import csv
import io
import subprocess
import sys


def rows(text):
    return [(r["line"], r["result"], r["group"], r["message"]) for r in csv.DictReader(io.StringIO(text))]


def main():
    ltcgroup, deck, results = sys.argv[1:4]
    native = subprocess.run([ltcgroup, "--input-encoding", "cp949", deck],
                            check=True, capture_output=True).stdout.decode("utf-8")
    expected = rows(native)
    with open(results, "rb") as f:
        data = f.read()
    if not data.startswith(b"line,result,group,message\r\n"):
        print("%s: the header is not line,result,group,message with CR LF" % results)
        return 1
    got = rows(data.decode("utf-8"))
    mismatches = [(e, g) for e, g in zip(expected, got) if e != g]
    for e, g in mismatches[:50]:
        print("line %s: expected %s, got %s" % (e[0], e[1:], g[1:]))
    if len(expected) != len(got):
        print("%d rows expected, %d written" % (len(expected), len(got)))
    bad = len(mismatches) + (len(expected) != len(got))
    print("%s: %d lines, %s" % (results, len(expected), "all match" if not bad else "%d mismatches" % len(mismatches)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
