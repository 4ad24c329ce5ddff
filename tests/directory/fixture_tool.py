#!/usr/bin/python3
"""Helpers of samba_fixture.sh that need Python: Samba's own provisioning code, free-address
probing and the seed directory.

Runs under Debian's /usr/bin/python3 on purpose: python3-samba is installed for that interpreter
only, and a python3 earlier on PATH (pyenv, venv) cannot import it.
"""

import base64
import os
import secrets
import shlex
import socket
import string
import sys
import unicodedata

# Account passwords: long, and from all four classes Samba's complexity rule counts.
_PW_ALPHABET = string.ascii_letters + string.digits + "-_.!%"


def _write_private(path, text):
    """Creates PATH readable by its owner only, before any secret is in it."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def _new_password(forbidden_tokens=()):
    """A password Samba's complexity rule accepts: every class present, and no token of the
    account's name or display name (3+ characters) inside it, which the rule also rejects."""
    while True:
        body = "".join(secrets.choice(_PW_ALPHABET) for _ in range(18))
        pw = "Tv" + body + "7a!"
        low = pw.lower()
        if not any(len(t) >= 3 and t.lower() in low for t in forbidden_tokens):
            return pw


def cmd_password(path):
    """Writes a fresh admin password twice: PATH with a line end (the usual password file,
    "first line"), PATH.nonl without (OpenLDAP's -y takes the whole file as the password)."""
    pw = _new_password(("administrator", "admin"))
    _write_private(path, pw + "\n")
    _write_private(path + ".nonl", pw)


def cmd_provision(pwfile, *args):
    """samba-tool domain provision in this process, so the admin password reaches it without
    ever being part of a command line (/proc/PID/cmdline is readable by every user)."""
    with open(pwfile, encoding="utf-8") as f:
        pw = f.readline().rstrip("\n")
    from samba.netcmd.main import cmd_sambatool

    return cmd_sambatool()._run("samba-tool", "domain", "provision", "--adminpass=" + pw, *args)


def cmd_freeaddr(*candidates):
    """Prints the first loopback address on which every port the fixture serves can be bound.
    Binding without SO_REUSEADDR also fails when a wildcard listener holds the port."""
    ports = [(socket.SOCK_STREAM, p) for p in (88, 389, 464, 636)]
    ports += [(socket.SOCK_DGRAM, p) for p in (88, 464)]
    for addr in candidates:
        ok = True
        for kind, port in ports:
            s = socket.socket(socket.AF_INET, kind)
            try:
                s.bind((addr, port))
            except OSError:
                ok = False
            finally:
                s.close()
            if not ok:
                break
        if ok:
            print(addr)
            return 0
    return 1


# ---------------------------------------------------------------------------------------------
# Seed directory

_SPECIAL = ',+"\\<>;='


def rdn_value(v):
    """RFC 4514 escaping of one attribute value in a DN (plus '=', which Samba escapes too)."""
    out = []
    for i, ch in enumerate(v):
        if ch in _SPECIAL or (i == 0 and ch in "# ") or (i == len(v) - 1 and ch == " "):
            out.append("\\" + ch)
        else:
            out.append(ch)
    return "".join(out)


def _ldif_line(attr, value):
    """One LDIF attribute line; base64 whenever the value is not plain printable ASCII or starts
    with a character LDIF gives a meaning to."""
    raw = value if isinstance(value, bytes) else value.encode("utf-8")
    safe = (
        raw
        and all(0x20 <= b < 0x7F for b in raw)
        and raw[0:1] not in (b" ", b":", b"<")
        and not raw.endswith(b" ")
    )
    if safe:
        return "%s: %s\n" % (attr, raw.decode("ascii"))
    return "%s:: %s\n" % (attr, base64.b64encode(raw).decode("ascii"))


def _entry(dn, attrs):
    text = _ldif_line("dn", dn)
    for a, vals in attrs:
        for v in vals if isinstance(vals, list) else [vals]:
            text += _ldif_line(a, v)
    return text + "\n"


def _unicode_pwd(pw):
    return ('"%s"' % pw).encode("utf-16-le")


# Names as schools and offices have them, and the characters DNs must escape. Every user gets
# one of these as its display name; its CN adds a number so it stays unique in its OU.
_FIRST = ["Jürgen", "Ösgür", "Ängela", "Björn", "Zoë", "Renée", "François", "Łukasz", "Maximilian",
          "Anna", "Ben", "Ida", "Şule", "Jörg", "Günther", "Ämilie"]
_LAST = ["Müller", "Schäfer", "Weiß", "Groß", "O'Brien", "Nguyễn", "Dvořák", "Straße",
         "Öztürk", "Schmidt", "Becker", "Kühn"]
_HOSTILE = [
    "{l}, {f}",              # comma
    "{f} \"{l}\"",           # quotes
    "{f}/{l}",               # slash, not special in LDAP, special in the export
    "#{f} {l}",              # leading hash
    "{f}+{l}",               # plus
    "{f}={l}",               # equals
    "<{f} {l}>",             # angle brackets
    "{f}\\{l}",              # backslash
    "{f};{l}",               # semicolon
    "{l}\\, {f}",            # a literal backslash before a comma
    "{f} {l}",
    "{f} {l}",
]
# Unique two-letter CNs (and sAMAccountNames): the shortest names the tick list has to carry.
_TWO = ["Al", "Bo", "Ed", "Jo", "Ül", "Ya", "Li", "Öz", "Ty", "Äm"]

# OU tree below the seed OU: (path from the seed OU downwards, number of users). One OU holds
# more than a page (1,000) on its own, so a one-level search must page too.
_OUS = [
    (["Schule Nord", "Klasse 5a"], 1200),
    (["Schule Nord", "Lehrkräfte"], 300),
    (["Schule Süd/West", "Jahrgang 7, Kurs B"], 350),
    (["Schule Süd/West", "Jahrgang 7, Kurs B", "#Technik + Medien"], 250),
    (["Verwaltung <Büro>; Leitung=1"], 200),
    (["Ehemalige \\ Archiv"], 200),
]


_FOLD = {"ä": "ae", "ö": "oe", "ü": "ue", "ß": "ss", "ł": "l"}


def _sam_for(i, first, last):
    """sAMAccountName: max. 20 characters, none of " / \\ [ ] : ; | = , + * ? < > @, unique.
    Some keep their umlauts: the account file is UTF-8 and must carry them."""
    keep = "".join(ch for ch in (first + "." + last).lower() if ch.isalnum() or ch in ".-")
    if i % 3 == 0:
        stem = keep
    else:
        folded = "".join(_FOLD.get(ch, ch) for ch in keep)
        folded = unicodedata.normalize("NFKD", folded)
        stem = folded.encode("ascii", "ignore").decode("ascii")
    suffix = str(i)
    return (stem[: 20 - len(suffix)] + suffix).strip(".")


def cmd_seed(statedir, base, realm, users_total):
    users_total = int(users_total)
    seed_ou = "OU=Tarvelin Seed," + base
    groups_ou = "OU=Gruppen," + seed_ou
    domain = realm.lower()
    ldif = [
        # Administrators set passwords at once, again and again in the tests: no minimum age.
        "dn: %s\nchangetype: modify\nreplace: minPwdAge\nminPwdAge: 0\n-\n\n" % base,
    ]

    def add(dn, attrs):
        ldif.append(_entry(dn, attrs))

    ous_made = set()

    def ou_dn(path):
        dn = seed_ou
        for name in path:
            dn = "OU=%s,%s" % (rdn_value(name), dn)
        return dn

    add(seed_ou, [("objectClass", "organizationalUnit")])
    ous_made.add(())
    add(groups_ou, [("objectClass", "organizationalUnit")])

    scale = users_total / sum(n for _, n in _OUS)
    plan = []
    for path, n in _OUS:
        for depth in range(1, len(path) + 1):
            if tuple(path[:depth]) not in ous_made:
                add(ou_dn(path[:depth]), [("objectClass", "organizationalUnit"),
                                          ("description", "Seed: " + "/".join(path[:depth]))])
                ous_made.add(tuple(path[:depth]))
        plan.append((ou_dn(path), round(n * scale)))
    plan[0] = (plan[0][0], plan[0][1] + users_total - sum(n for _, n in plan))

    users = []  # (sam, dn, password)
    i = 0
    two = iter(_TWO)
    for parent, n in plan:
        for _ in range(n):
            i += 1
            first = _FIRST[i % len(_FIRST)]
            last = _LAST[(i // len(_FIRST)) % len(_LAST)]
            if i % 250 == 1 and (name := next(two, None)):
                cn = display = name
                sam = name.lower()
                first, last = name, ""
            else:
                display = _HOSTILE[i % len(_HOSTILE)].format(f=first, l=last)
                cn = "%s %d" % (display, i)
                sam = _sam_for(i, first, last)
            dn = "CN=%s,%s" % (rdn_value(cn), parent)
            attrs = [
                ("objectClass", "user"),
                ("sAMAccountName", sam),
                ("userPrincipalName", "%s@%s" % (sam, domain)),
                ("displayName", display),
                ("givenName", first),
            ]
            # Samba derives Kerberos keys from every password (about 20 ms of CPU each), so
            # only every 11th user (11 and the 12 name patterns are coprime: every pattern is
            # among them) and the two-letter ones get one and are enabled. The others stay as
            # Samba makes a user without password: disabled, and still a user to every filter.
            pw = ""
            if i % 11 == 0 or len(cn) == 2:
                pw = _new_password([sam, *display.replace(",", " ").split()])
                attrs += [("unicodePwd", _unicode_pwd(pw)), ("userAccountControl", "512")]
            if last:
                attrs.append(("sn", last))
            add(dn, attrs)
            users.append((sam, dn, pw))

    # Objects a user filter must leave out: computers are objectClass=user too, contacts are
    # objectCategory=person too.
    non_users = []
    for k in range(1, 4):
        dn = "CN=PC-RAUM-%d,%s" % (k, plan[0][0])
        add(dn, [("objectClass", "computer"), ("sAMAccountName", "PC-RAUM-%d$" % k),
                 ("userAccountControl", "4096")])
        non_users.append(dn)
        dn = "CN=%s,%s" % (rdn_value("Kontakt, Extern %d" % k), plan[1][0])
        add(dn, [("objectClass", "contact"), ("displayName", "Kontakt Extern %d" % k)])
        non_users.append(dn)

    # A user outside the seed OU that the group chain still reaches.
    outside = "CN=%s,CN=Users,%s" % (rdn_value("Außen, Gast"), base)
    pw = _new_password(["gast.aussen", "Außen", "Gast"])
    add(outside, [("objectClass", "user"), ("sAMAccountName", "gast.außen"),
                  ("userPrincipalName", "gast.außen@" + domain), ("displayName", "Gast Außen"),
                  ("unicodePwd", _unicode_pwd(pw)), ("userAccountControl", "512")])
    users.append(("gast.außen", outside, pw))

    # Group chain A > B > C > D > B (a cycle, which the in-chain rule must survive). C alone
    # has more members than one page holds. "Andere" is outside the chain.
    g = {k: "CN=%s,%s" % (rdn_value(v), groups_ou) for k, v in {
        "A": "Kette A", "B": "Kette B/Stufe 2", "C": "Kette C, #3 <Kurs>", "D": "Kette D; Kreis",
        "X": "Andere Gruppe"}.items()}
    dns = [u[1] for u in users]
    members = {
        "D": dns[2000:2010] + [g["B"]],
        "C": dns[0:1100] + [g["D"]],
        "B": dns[1100:1200] + dns[0:20] + [g["C"], outside, non_users[0]],
        "A": dns[1200:1250] + [g["B"]],
        "X": dns[2100:2150],
    }
    for k in ["D", "C", "B", "A", "X"]:
        # Members that come later in the file are added by a modify below.
        now = [m for m in members[k] if not m.startswith("CN=Kette")]
        add(g[k], [("objectClass", "group"), ("sAMAccountName", "kette-" + k.lower()
                    if k != "X" else "andere-gruppe"), ("member", now)])
    for k in ["D", "C", "B", "A"]:
        later = [m for m in members[k] if m.startswith("CN=Kette")]
        text = _ldif_line("dn", g[k]) + "changetype: modify\nadd: member\n"
        text += "".join(_ldif_line("member", m) for m in later) + "-\n\n"
        ldif.append(text)

    # The users the in-chain rule must find for group A: walk the chain, cycle and all.
    by_dn = {u[1]: u for u in users}
    seen, todo, chain_users = set(), [g["A"]], []
    while todo:
        group = todo.pop()
        for k, dn in g.items():
            if dn == group:
                for m in members[k]:
                    if m in seen:
                        continue
                    seen.add(m)
                    if m in g.values():
                        todo.append(m)
                    elif m in by_dn:
                        chain_users.append(by_dn[m])
    with open(os.path.join(statedir, "seed-group-members.tsv"), "w", encoding="utf-8") as f:
        f.write("".join("%s\t%s\n" % (u[0], u[1]) for u in sorted(chain_users)))

    _write_private(os.path.join(statedir, "seed.ldif"), "".join(ldif))
    _write_private(os.path.join(statedir, "users.tsv"),
                   "".join("%s\t%s\t%s\n" % u for u in users))
    with open(os.path.join(statedir, "seed.env"), "w", encoding="utf-8") as f:
        f.write("TARVELIN_DC_SEED_OU=%s\n" % shlex.quote(seed_ou))
        f.write("TARVELIN_DC_SEED_GROUP=%s\n" % shlex.quote(g["A"]))
        f.write("TARVELIN_DC_SEED_GROUP_MEMBERS=%s\n" % shlex.quote(
            os.path.join(statedir, "seed-group-members.tsv")))
        # Users below the seed OU; users.tsv also holds the one guest in CN=Users.
        f.write("TARVELIN_DC_SEED_USERS=%d\n" % (len(users) - 1))
    return 0


def cmd_load(smbconf, ldif_path):
    """Applies an LDIF (adds and modifies) to the stopped DC's sam.ldb in one transaction.

    Over LDAP every entry is a transaction of its own, each with its commit, and 2,500 users
    took minutes on a busy machine; here they are one commit. The same Samba modules run as
    over LDAP (schema, unique names, password hashes from unicodePwd, linked members), as the
    local system user.
    """
    import ldb
    from samba.auth import system_session
    from samba.param import LoadParm
    from samba.samdb import SamDB

    lp = LoadParm()
    lp.load(smbconf)
    samdb = SamDB(url=lp.samdb_url(), session_info=system_session(), lp=lp)
    with open(ldif_path, encoding="utf-8") as f:
        text = f.read()
    samdb.transaction_start()
    try:
        for changetype, msg in samdb.parse_ldif(text):
            if changetype == ldb.CHANGETYPE_MODIFY:
                samdb.modify(msg)
            else:
                samdb.add(msg)
    except Exception:
        samdb.transaction_cancel()
        raise
    samdb.transaction_commit()
    return 0


def main(argv):
    commands = {"password": cmd_password, "provision": cmd_provision,
                "freeaddr": cmd_freeaddr, "seed": cmd_seed, "load": cmd_load}
    if len(argv) < 2 or argv[1] not in commands:
        print("usage: fixture_tool.py password|provision|freeaddr|seed|load ...", file=sys.stderr)
        return 2
    return commands[argv[1]](*argv[2:]) or 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
