#!/usr/bin/python3
"""Helpers of apply_test.sh: test users of their own, and the journal read as a reader must.

  apply_tool.py users OU_DN COUNT OUTDIR   users.ldif (OU and users, with passwords), konten.txt
                                           (logon TAB DN), old.tsv (logon TAB DN TAB password)
  apply_tool.py journal JOURNAL           one line per row: index TAB state TAB logon, state
                                           one of none, sent, set, failed; intact records only
  apply_tool.py pwfiles TSV COLUMN OUTDIR  OUTDIR/LOGON.pw (no line end) and OUTDIR/LOGON.krb
                                           (with line end) for each row, 0600
  apply_tool.py edit LIST LOGON PWFILE     one character of LOGON's password in the list
                                           changed in place (same length), the edited password
                                           in PWFILE (no line end, 0600)
"""

import base64
import os
import secrets
import string
import sys
import zlib

_ALPHABET = string.ascii_letters + string.digits


def _private(path, data):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("utf-8"))


def _password():
    # Every class Samba's complexity rule counts, and no part of the account's name.
    return "Qz" + "".join(secrets.choice(_ALPHABET) for _ in range(14)) + "9%k"


def cmd_users(ou, count, outdir):
    count = int(count)
    prefix = "ap" + secrets.token_hex(2)
    ldif = ["dn: %s\nchangetype: add\nobjectClass: organizationalUnit\n\n" % ou]
    konten, old = [], []
    for i in range(count):
        sam = "%s-%04d" % (prefix, i)
        dn = "CN=%s,%s" % (sam, ou)
        pw = _password()
        value = base64.b64encode(('"%s"' % pw).encode("utf-16-le")).decode("ascii")
        ldif.append(
            "dn: %s\nchangetype: add\nobjectClass: user\nsAMAccountName: %s\n"
            "userPrincipalName: %s@tarvelin.test\nunicodePwd:: %s\nuserAccountControl: 512\n\n"
            % (dn, sam, sam, value))
        konten.append("%s\t%s\r\n" % (sam, dn))
        old.append("%s\t%s\t%s\n" % (sam, dn, pw))
    _private(os.path.join(outdir, "users.ldif"), "".join(ldif))
    _private(os.path.join(outdir, "konten.txt"), "".join(konten))
    _private(os.path.join(outdir, "old.tsv"), "".join(old))
    return 0


def _intact(line):
    body, sep, crc = line.rpartition("\t")
    if not sep or len(crc) != 8:
        return None
    try:
        if int(crc, 16) != zlib.crc32(body.encode("utf-8", "surrogateescape")):
            return None
    except ValueError:
        return None
    return body.split("\t")


def cmd_journal(path):
    with open(path, "rb") as f:
        data = f.read().decode("utf-8", "surrogateescape")
    lines = data.split("\n")[:-1]  # the part after the last line end is torn
    rows = []
    names = {"G": "sent", "S": "set", "F": "failed"}
    for line in lines[1:]:
        fields = _intact(line)
        if fields is None:
            continue
        if fields[0] == "K":
            rows.append([fields[2], "none"])
        elif fields[0] in names and int(fields[1]) < len(rows):
            rows[int(fields[1])][1] = names[fields[0]]
    for i, (logon, state) in enumerate(rows):
        print("%d\t%s\t%s" % (i, state, logon))
    return 0


def cmd_pwfiles(tsv, column, outdir):
    column = int(column)
    with open(tsv, encoding="utf-8", newline="") as f:
        for line in f:
            fields = line.rstrip("\r\n").split("\t")
            _private(os.path.join(outdir, fields[0] + ".pw"), fields[column])
            _private(os.path.join(outdir, fields[0] + ".krb"), fields[column] + "\n")
    return 0


def cmd_edit(path, logon, pwfile):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    prefix = logon.encode("utf-8") + b"\t"
    for i, line in enumerate(lines):
        if line.startswith(prefix):
            password = bytearray(line[len(prefix):])
            password[0] = ord("Q") if password[0] != ord("Q") else ord("R")
            lines[i] = prefix + bytes(password)
            break
    else:
        print("no row of %s in %s" % (logon, path), file=sys.stderr)
        return 1
    with open(path, "r+b") as f:
        f.write(b"\r\n".join(lines))
    _private(pwfile, bytes(password))
    return 0


if __name__ == "__main__":
    commands = {"users": cmd_users, "journal": cmd_journal, "pwfiles": cmd_pwfiles,
                "edit": cmd_edit}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(commands[sys.argv[1]](*sys.argv[2:]) or 0)
