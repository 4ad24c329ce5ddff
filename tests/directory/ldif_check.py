#!/usr/bin/python3
"""Checks of directory_smoke.sh on ldapsearch output (LDIF, values base64 where not plain).

  ldif_check.py users LDIF USERS_TSV COUNT   the LDIF holds exactly the seeded users below the
                                             seed OU, each with a displayName, hostile names
                                             among them
  ldif_check.py members LDIF MEMBERS_TSV     the LDIF holds exactly the listed group members
"""

import base64
import re
import sys


def entries(path):
    """LDIF records as {attribute (lower case): [values]}, "dn" included; lines unfolded."""
    text = open(path, encoding="utf-8").read().replace("\n ", "")
    out = []
    for block in text.split("\n\n"):
        rec = {}
        for line in block.split("\n"):
            if not line or line.startswith("#"):
                continue
            m = re.match(r"([^:]+)(::?) ?(.*)", line)
            name, sep, value = m.group(1).lower(), m.group(2), m.group(3)
            if sep == "::":
                value = base64.b64decode(value).decode("utf-8")
            rec.setdefault(name, []).append(value)
        if "dn" in rec:
            out.append(rec)
    return out


def dn_values(dn):
    """The attribute values of a string DN with every escape undone: \\c and \\XX alike, since
    Samba writes some specials as hex (\\3B for ';', \\3D for '=')."""
    raw, i, b = dn.encode("utf-8"), 0, bytearray()
    while i < len(raw):
        c = raw[i : i + 1]
        if c == b"\\":
            pair = raw[i + 1 : i + 3]
            if re.fullmatch(rb"[0-9A-Fa-f]{2}", pair):
                b += bytes([int(pair, 16)])
                i += 3
                continue
            b += raw[i + 1 : i + 2]
            i += 2
            continue
        b += c
        i += 1
    return b.decode("utf-8")


def fail(msg):
    print("  " + msg, file=sys.stderr)
    return 1


def check_users(ldif, tsv, count):
    found = entries(ldif)
    rows = [line.rstrip("\n").split("\t") for line in open(tsv, encoding="utf-8")]
    expected = {r[0].lower() for r in rows if ",CN=Users," not in r[1]}
    got = [e["samaccountname"][0].lower() for e in found]
    if len(found) != int(count) or len(expected) != int(count):
        return fail("%d entries, %d in users.tsv, %s expected" % (len(found), len(expected), count))
    if set(got) != expected:
        return fail("sAMAccountNames differ: missing %s, extra %s" % (
            sorted(expected - set(got))[:5], sorted(set(got) - expected)[:5]))
    without = [e["dn"][0] for e in found if not e.get("displayname")]
    if without:
        return fail("no displayName: %s" % without[:3])
    if not any(len(s) == 2 for s in got):
        return fail("no two-letter account")
    names = [dn_values(e["dn"][0]) for e in found]
    for ch in ["ä", "ö", "ü", "ß", "/", ",", "#", '"', "+", "=", "<", ">", "\\", ";", "'"]:
        if not any(ch in n.split(",OU=Tarvelin Seed")[0] for n in names):
            return fail("no seeded DN carries %r" % ch)
    return 0


def check_members(ldif, tsv):
    got = {e["samaccountname"][0].lower() for e in entries(ldif)}
    expected = {line.split("\t")[0].lower() for line in open(tsv, encoding="utf-8")}
    if got != expected or not expected:
        return fail("%d members, %d expected; missing %s, extra %s" % (
            len(got), len(expected), sorted(expected - got)[:5], sorted(got - expected)[:5]))
    return 0


if __name__ == "__main__":
    if sys.argv[1:2] == ["users"] and len(sys.argv) == 5:
        sys.exit(check_users(*sys.argv[2:]))
    if sys.argv[1:2] == ["members"] and len(sys.argv) == 4:
        sys.exit(check_members(*sys.argv[2:]))
    sys.exit(fail(__doc__))
