#!/usr/bin/python3
"""Helpers of read_tests.sh that need more than the shell: LDIF decoding, nested membership,
undoing the script's quoting. Only reads its inputs; prints results, one per line."""
import base64
import re
import sys


def ldif_entries(path):
    """Entries of an `ldapsearch -o ldif-wrap=no` LDIF file as lists of (attribute, value),
    base64 values decoded."""
    entries, current = [], []
    with open(path, 'rb') as f:
        for raw in f.read().decode('utf-8').split('\n'):
            line = raw.rstrip('\r')
            if line == '':
                if current:
                    entries.append(current)
                current = []
                continue
            if line.startswith('#'):
                continue
            name, _, rest = line.partition(':')
            if rest.startswith(':'):
                value = base64.b64decode(rest[1:].strip()).decode('utf-8')
            else:
                value = rest[1:] if rest.startswith(' ') else rest
            current.append((name, value))
    if current:
        entries.append(current)
    return entries


def accounts(path):
    """sAMAccountName TAB DN per entry that has both."""
    for e in ldif_entries(path):
        values = {}
        for k, v in e:
            values.setdefault(k.lower(), []).append(v)
        if 'dn' in values and 'samaccountname' in values:
            print(values['samaccountname'][0] + '\t' + values['dn'][0])


def filter_escape(value):
    return ''.join('\\%02x' % ord(c) if c in '*()\\\0' else c for c in value)


def script_dns(path):
    """The DN of every LDAP:// literal of a VBScript, its quoting undone: doubled quotes are
    one quote, and "\\/" is "/". The account file the directory gave is UTF-8, so a script with
    text beyond ASCII must be UTF-16LE behind its byte-order mark (the form Windows Script Host
    reads as written); any other must be ASCII."""
    data = open(path, 'rb').read()
    text = data[2:].decode('utf-16-le') if data[:2] == b'\xff\xfe' else data.decode('ascii')
    for m in re.finditer(r'"LDAP://((?:[^"]|"")*)"', text):
        print(m.group(1).replace('""', '"').replace('\\/', '/'))


def file_dns(path):
    for line in open(path, 'rb').read().decode('utf-8').split('\r\n'):
        if line:
            print(line.split('\t', 1)[1])


if __name__ == '__main__':
    cmd = sys.argv[1]
    if cmd == 'accounts':
        accounts(sys.argv[2])
    elif cmd == 'escape':
        print(filter_escape(sys.argv[2]))
    elif cmd == 'script-dns':
        script_dns(sys.argv[2])
    elif cmd == 'file-dns':
        file_dns(sys.argv[2])
    elif cmd == 'shapes':
        # One DN of every shape of name: the set of ASCII bytes other than letters, digits,
        # blank, ".", "=" and "-" that it holds.
        seen = set()
        for dn in open(sys.argv[2], encoding='utf-8').read().split('\n'):
            shape = frozenset(c for c in dn if ord(c) < 128 and not c.isalnum() and c not in ' .=-')
            if dn and shape not in seen:
                seen.add(shape)
                print(dn)
    elif cmd == 'shallowest-parent':
        # The parent of the DN with the fewest components among the account file's DNs.
        def parts(dn):
            return re.split(r'(?<!\\),', dn)
        dns = [l.rstrip('\n').split('\t', 1)[1] for l in open(sys.argv[2], encoding='utf-8')]
        print(','.join(parts(min(dns, key=lambda d: len(parts(d))))[1:]))
    elif cmd == 'nested':
        # The users (lines of the accounts file argv[3]) reached from group argv[4] through
        # the member values of the groups in LDIF argv[2], at any depth. DNs compare without
        # regard to case, as the directory compares them.
        members = {}
        for e in ldif_entries(sys.argv[2]):
            dn = [v for k, v in e if k == 'dn'][0]
            members[dn.lower()] = [v for k, v in e if k.lower() == 'member']
        users = {}
        for line in open(sys.argv[3], encoding='utf-8'):
            name, dn = line.rstrip('\n').split('\t', 1)
            users[dn.lower()] = line.rstrip('\n')
        seen, todo, found = set(), [sys.argv[4].lower()], set()
        while todo:
            g = todo.pop()
            if g in seen:
                continue
            seen.add(g)
            for m in members.get(g, []):
                if m.lower() in users:
                    found.add(users[m.lower()])
                todo.append(m.lower())
        for line in sorted(found):
            print(line)
    else:
        sys.exit('unknown command ' + cmd)
