#!/usr/bin/env python3
"""A small LDAP server of the tests' own that misbehaves on request (standard library only).

It speaks just enough LDAPv3 for tarvelin-batch: simple bind, search with the paged-results
control, modify, the StartTLS extended operation and unbind, over ldaps:// (TLS from the first
byte) or ldap:// with StartTLS. What it can be told:
  --max-tls 1.0|1.1   offer no TLS version above this one (OpenSSL needs @SECLEVEL=0 for it)
  --paging repeat     every page carries the same cookie and the same entries
  --paging stale      every page carries a new cookie but the entries of the first page
  --references N      N continuation references with the last page
  --referral          the search result is a referral instead of entries
  --modify-result N   answer every modify with result code N (default 0, success) ...
  --modify-diagnostic TEXT   ... and this diagnostic, where "\\n" and "\\t" stand for a line
                      break and a TAB
It records each connection accepted ("connect" in --record), each bind request that arrives
("bind") and the number of search requests ("search N" lines), so a test can assert that a
refused connection never carried a bind, or that no connection was made at all. It listens on
127.0.0.1 only, writes its port to --port-file and exits on its own after --timeout seconds.
"""
import argparse
import os
import socket
import ssl
import sys
import time

PAGED_RESULTS = b"1.2.840.113556.1.4.319"
START_TLS = b"1.3.6.1.4.1.1466.20037"


# --- BER, as far as LDAP needs it -------------------------------------------------------------

def length_bytes(n):
    if n < 0x80:
        return bytes([n])
    out = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(out)]) + out


def tlv(tag, content):
    return bytes([tag]) + length_bytes(len(content)) + content


def integer(n, tag=0x02):
    return tlv(tag, n.to_bytes(max(1, (n.bit_length() + 8) // 8), "big", signed=True))


def octets(b, tag=0x04):
    return tlv(tag, b if isinstance(b, bytes) else b.encode())


def sequence(*parts, tag=0x30):
    return tlv(tag, b"".join(parts))


def read_tlv(data, pos):
    """(tag, content, next position) of the element at pos."""
    tag = data[pos]
    first = data[pos + 1]
    pos += 2
    if first < 0x80:
        length = first
    else:
        count = first & 0x7F
        length = int.from_bytes(data[pos:pos + count], "big")
        pos += count
    return tag, data[pos:pos + length], pos + length


def children(content):
    pos = 0
    while pos < len(content):
        tag, value, pos = read_tlv(content, pos)
        yield tag, value


def read_message(conn):
    """One whole LDAPMessage from conn, or None at the end of the stream."""
    head = b""
    while len(head) < 2:
        chunk = conn.recv(2 - len(head))
        if not chunk:
            return None
        head += chunk
    extra = head[1] & 0x7F if head[1] & 0x80 else 0
    while len(head) < 2 + extra:
        chunk = conn.recv(2 + extra - len(head))
        if not chunk:
            return None
        head += chunk
    length = int.from_bytes(head[2:2 + extra], "big") if extra else head[1]
    body = b""
    while len(body) < length:
        chunk = conn.recv(length - len(body))
        if not chunk:
            return None
        body += chunk
    return head + body


def result(code, tag, extra=b"", diagnostic=b""):
    return sequence(integer(code, 0x0A), octets(b""), octets(diagnostic), extra, tag=tag)


def message(msgid, op, controls=b""):
    return sequence(integer(msgid), op, controls)


# --- The server -------------------------------------------------------------------------------

class Server:
    def __init__(self, args):
        self.args = args
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(args.cert, args.key)
        if args.max_tls:
            version = {"1.0": ssl.TLSVersion.TLSv1, "1.1": ssl.TLSVersion.TLSv1_1}[args.max_tls]
            self.context.set_ciphers("DEFAULT:@SECLEVEL=0")
            self.context.minimum_version = version
            self.context.maximum_version = version
        self.searches = 0
        self.record = open(args.record, "a", buffering=1)

    def note(self, line):
        self.record.write(line + "\n")

    def entries(self, page):
        """The entries of page number `page` (from 0) as the paging mode wants them."""
        first = 0 if self.args.paging in ("repeat", "stale") else page * 2
        out = []
        for i in range(first, first + 2):
            dn = f"CN=User {i},OU=Hostile,DC=hostile,DC=test"
            name = f"user{i}"
            attrs = sequence(sequence(octets("sAMAccountName"), sequence(octets(name), tag=0x31)))
            out.append(sequence(octets(dn), attrs, tag=0x64))
        return out

    def cookie(self, page):
        if self.args.paging == "repeat":
            return b"same-cookie"
        if self.args.paging == "stale":
            return b"cookie-%d" % page
        return b"cookie-%d" % page if page + 1 < self.args.pages else b""

    def search(self, conn, msgid, controls):
        self.searches += 1
        self.note(f"search {self.searches}")
        page = self.searches - 1
        if self.args.referral:
            referral = sequence(octets("ldap://elsewhere.invalid/DC=hostile,DC=test"), tag=0xA3)
            conn.sendall(message(msgid, result(10, 0x65, referral)))
            return
        for entry in self.entries(page):
            conn.sendall(message(msgid, entry))
        next_cookie = self.cookie(page)
        if not next_cookie:
            for i in range(self.args.references):
                ref = sequence(octets(f"ldap://elsewhere.invalid/DC=part{i},DC=hostile,DC=test"),
                               tag=0x73)
                conn.sendall(message(msgid, ref))
        paged = any(oid == PAGED_RESULTS for oid in controls)
        response = b""
        if paged:
            value = sequence(integer(0), octets(next_cookie))
            response = sequence(sequence(octets(PAGED_RESULTS), octets(value)), tag=0xA0)
        conn.sendall(message(msgid, result(0, 0x65), response))

    def serve(self, conn):
        if self.args.mode == "ldaps":
            conn = self.context.wrap_socket(conn, server_side=True)
        while True:
            data = read_message(conn)
            if data is None:
                return
            _, body, _ = read_tlv(data, 0)
            parts = list(children(body))
            msgid = int.from_bytes(parts[0][1], "big")
            op_tag, op = parts[1]
            controls = []
            if len(parts) > 2 and parts[2][0] == 0xA0:
                for _, control in children(parts[2][1]):
                    controls.append(next(children(control))[1])
            if op_tag == 0x60:
                self.note("bind")
                conn.sendall(message(msgid, result(0, 0x61)))
            elif op_tag == 0x63:
                self.search(conn, msgid, controls)
            elif op_tag == 0x66:
                self.note("modify")
                diagnostic = self.args.modify_diagnostic.replace("\\n", "\n")
                diagnostic = diagnostic.replace("\\t", "\t").encode()
                conn.sendall(message(msgid, result(self.args.modify_result, 0x67,
                                                   diagnostic=diagnostic)))
            elif op_tag == 0x77:
                name = next(children(op))[1]
                if name != START_TLS or self.args.mode != "starttls":
                    conn.sendall(message(msgid, result(2, 0x78)))
                    continue
                conn.sendall(message(msgid, result(0, 0x78, octets(START_TLS, 0x8A))))
                conn = self.context.wrap_socket(conn, server_side=True)
                self.note("tls")
            elif op_tag == 0x42:
                return
            else:
                conn.sendall(message(msgid, result(53, 0x65)))

    def run(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        with open(self.args.port_file + ".new", "w") as f:
            f.write(str(listener.getsockname()[1]))
        os.rename(self.args.port_file + ".new", self.args.port_file)
        deadline = time.monotonic() + self.args.timeout
        while time.monotonic() < deadline:
            listener.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                break
            self.note("connect")
            conn.settimeout(max(0.1, deadline - time.monotonic()))
            try:
                self.serve(conn)
            except (ssl.SSLError, OSError, IndexError, StopIteration) as e:
                self.note(f"dropped {type(e).__name__}")
            finally:
                conn.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["ldaps", "starttls"], required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--record", required=True)
    p.add_argument("--timeout", type=float, default=60)
    p.add_argument("--max-tls", choices=["1.0", "1.1"])
    p.add_argument("--paging", choices=["normal", "repeat", "stale"], default="normal")
    p.add_argument("--pages", type=int, default=2)
    p.add_argument("--references", type=int, default=0)
    p.add_argument("--referral", action="store_true")
    p.add_argument("--modify-result", type=int, default=0)
    p.add_argument("--modify-diagnostic", default="")
    Server(p.parse_args()).run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
