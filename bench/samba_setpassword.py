#!/usr/bin/python3
"""One `samba-tool user setpassword` as an administrator on the DC runs it, for apply_bench.sh.

  samba_setpassword.py SMB_CONF < "LOGON<TAB>PASSWORD"

samba-tool runs inside this process so that the password reaches it from standard input and
never through a command line (/proc/PID/cmdline is readable by every user). One process per
account, as a loop in the shell starts one.
"""

import sys

from samba.netcmd.main import cmd_sambatool

smbconf = sys.argv[1]
logon, password = sys.stdin.readline().rstrip("\n").split("\t", 1)
sys.exit(cmd_sambatool()._run("samba-tool", "user", "setpassword", logon,
                              "--newpassword=" + password, "-s", smbconf) or 0)
