"""Writes expected results (line,result,group,message; UTF-8, CR LF) from
ltcgroup's CSV output for a deck, for the harness tests.

    expected_from_ltcgroup.py LTCGROUP DECK EXPECTED
"""
import csv
import io
import subprocess
import sys

ltcgroup, deck, expected = sys.argv[1:4]
rows = subprocess.run([ltcgroup, "--input-encoding", "cp949", deck], check=True,
                      stdout=subprocess.PIPE).stdout.decode("utf-8")
with open(expected, "w", encoding="utf-8", newline="") as out:
    writer = csv.writer(out, lineterminator="\r\n")
    writer.writerow(["line", "result", "group", "message"])
    for row in csv.DictReader(io.StringIO(rows, newline="")):
        writer.writerow([row["line"], row["result"], row["group"], row["message"]])
