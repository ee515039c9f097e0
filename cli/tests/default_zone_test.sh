#!/usr/bin/env bash
# ltcgroup names the default zone file (TZ=":/etc/localtime") when TZ is unset.
# This checks, with /etc/localtime replaced by several zones in a private
# mount namespace, that
#   1. mktime gives the same value for every day of 1969 to 2038 with TZ unset
#      and with TZ=":/etc/localtime" (zones with DST, with midnight changes,
#      far east and far west of UTC, and an unreadable file);
#   2. ltcgroup with TZ unset gives every line of LINES (the bundled sample)
#      the result that the example program (the library called plainly, TZ
#      unset) gives it.
# Needs root for the mount namespace; exits 77 (skipped) without it.
# Usage: default_zone_test.sh LTCGROUP GROUP_SAMPLE ZONE_VALUES LINES
set -euo pipefail
ltcgroup=$1 group_sample=$2 zone_values=$3 lines=$4

if ! unshare --mount true 2>/dev/null; then
  echo "SKIP: no mount namespace (unshare --mount needs root)"
  exit 77
fi
if [ ! -e /etc/localtime ]; then
  echo "SKIP: no /etc/localtime to put the zones in place of"
  exit 77
fi
# (When /etc/localtime is a link, the zones go in place of its target; that
# changes nothing for these checks.)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The lines, then each versioned line again with its admission, care start
# and written dates all on a day whose validity depends on the zone (local
# midnight of 1970-01-01 lies before 1970 in zones east of UTC, that of
# 2038-01-19 after 2038-01-19 03:14:07 UTC in zones west of it).
/usr/bin/python3 - "$lines" "$work/lines.txt" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().splitlines()
out = list(lines)
for line in lines:
    if line[:1] == b"0" and line[:3].isdigit() and len(line) > 61:
        for day in (b"19700101", b"19700102", b"20380118", b"20380119"):
            out.append(line[:36] + day + day + line[52:53] + day + line[61:])
open(sys.argv[2], "wb").write(b"\r\n".join(out) + b"\r\n")
PY
: >"$work/empty_zone"

cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
zone=$1 work=$2 ltcgroup=$3 group_sample=$4 zone_values=$5
mount --bind "$zone" /etc/localtime
env -u TZ "$zone_values" >"$work/unset.txt"
env TZ=:/etc/localtime "$zone_values" >"$work/named.txt"
cmp -s "$work/unset.txt" "$work/named.txt" || { echo "mktime differs with TZ unset and TZ=:/etc/localtime"; diff "$work/unset.txt" "$work/named.txt" | head; exit 1; }
env -u TZ "$ltcgroup" --threads 4 --format jsonl "$work/lines.txt" >"$work/rows.jsonl"
env -u TZ "$group_sample" "$work/lines.txt" >"$work/plain.txt" 2>/dev/null
INSIDE

status=0
counts=()
for zone in /usr/share/zoneinfo/America/New_York /usr/share/zoneinfo/Asia/Seoul \
            /usr/share/zoneinfo/America/Sao_Paulo /usr/share/zoneinfo/America/Havana \
            /usr/share/zoneinfo/Pacific/Kiritimati /usr/share/zoneinfo/Pacific/Pago_Pago \
            /usr/share/zoneinfo/Australia/Lord_Howe "$work/empty_zone"; do
  [ -e "$zone" ] || { echo "missing zone file $zone"; status=1; continue; }
  if ! unshare --mount bash "$work/inside.sh" "$zone" "$work" "$ltcgroup" "$group_sample" "$zone_values"; then
    echo "FAIL: $zone"
    status=1
    continue
  fi
  # The same result for every line: the code, or the message (CP949 from the
  # example program, UTF-8 in the rows).
  if ! accepted=$(/usr/bin/python3 - "$work/rows.jsonl" "$work/plain.txt" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
plain = open(sys.argv[2], "rb").read().decode("cp949").splitlines()
assert len(rows) == len(plain), (len(rows), len(plain))
accepted = 0
for row, line in zip(rows, plain):
    number, _, said = line.partition("\t")
    assert int(number) == row["line"], (number, row["line"])
    if row["result"] == 1:
        accepted += 1
        assert said == row["group_code"], (row["line"], said, row["group_code"])
    else:
        assert said == row["message"], (row["line"], said, row["message"])
assert 0 < accepted < len(rows), accepted  # both outcomes occur
print(accepted)
PY
  ); then
    echo "FAIL: $zone: ltcgroup and the example program differ"
    status=1
    continue
  fi
  echo "ok: $zone ($(wc -l <"$work/unset.txt") days; $accepted of $(wc -l <"$work/rows.jsonl") lines accepted)"
  counts+=("$accepted")
done
# The lines must tell the zones apart, or the comparison proves little.
if [ "$(printf '%s\n' "${counts[@]}" | sort -u | wc -l)" -lt 2 ]; then
  echo "FAIL: every zone accepted the same number of lines"
  status=1
fi
exit $status
