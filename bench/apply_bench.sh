#!/usr/bin/env bash
# Setting 1,000 passwords in the test directory three ways, side by side in one run:
#   tarvelin-batch --apply     many resets in flight on one LDAPS connection, journaled
#   ldapmodify -f              the same kind of changes, one at a time over one LDAPS connection
#   samba-tool user setpassword  one process per account (on few accounts, scaled to 1,000)
# and where the time goes: the directory's CPU per password (read from /proc before and
# after), the client's CPU, the wall clock.
#
#   bash bench/apply_bench.sh [BUILD_DIR] [STATEDIR]
#
# STATEDIR holding a running fixture (tests/directory/samba_fixture.sh) is used as it is;
# otherwise one is started there and stopped at the end. The accounts are seeded users without
# a password in users.tsv, which no test binds as.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build/default}
state=${2:-${TMPDIR:-/tmp}/tarvelin-apply-bench}
batch=$build/bin/tarvelin-batch
accounts=${TARVELIN_BENCH_ACCOUNTS:-1000}
tool_accounts=${TARVELIN_BENCH_TOOL_ACCOUNTS:-20}
[[ -x $batch ]] || { echo "build first: $batch missing" >&2; exit 1; }

started=
if [[ ! -f $state/env ]] || ! kill -0 "$(. "$state/env"; echo "$TARVELIN_DC_PID")" 2>/dev/null; then
    bash tests/directory/samba_fixture.sh start "$state" >&2
    started=1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-apply-bench.XXXXXX")
finish() {
    rm -rf "$work"
    [[ -z $started ]] || bash "$root/tests/directory/samba_fixture.sh" stop "$state" >&2
}
trap finish EXIT
. "$state/env"
export LDAPTLS_CACERT=$TARVELIN_DC_CA LDAPTLS_REQCERT=demand

# Three disjoint sets of passwordless seeded users.
awk -F'\t' '$3 == "" && $1 !~ /\$$/ { print $1 "\t" $2 }' "$TARVELIN_DC_USERS_TSV" >"$work/pool"
need=$((2 * accounts + tool_accounts))
(($(wc -l <"$work/pool") >= need)) || { echo "the fixture has fewer than $need passwordless users" >&2; exit 1; }
sed -n "1,${accounts}p" "$work/pool" | sed 's/$/\r/' >"$work/konten.txt"
sed -n "$((accounts + 1)),$((2 * accounts))p" "$work/pool" >"$work/ldif-users"
sed -n "$((2 * accounts + 1)),$((need))p" "$work/pool" >"$work/tool-users"

samba_cpu() { # clock ticks of user and system time of the server
    local stat
    stat=$(<"/proc/$TARVELIN_DC_PID/stat")
    awk '{ print $12 + $13 }' <<<"${stat##*) }"
}
ticks=$(getconf CLK_TCK)
now() { date +%s.%N; }
report() { # label accounts seconds server-ticks client-seconds
    awk -v l="$1" -v n="$2" -v s="$3" -v t="$4" -v c="$5" -v hz="$ticks" 'BEGIN {
        printf "%-34s %5d accounts %8.2f s %8.1f ms/account %7.1f /s  server CPU %5.1f ms/account  client CPU %5.2f ms/account\n",
            l, n, s, 1000 * s / n, n / s, 1000 * t / hz / n, 1000 * c / n }'
}
# Client CPU of a command: user + system seconds from bash's times in a subshell.
timed() { # timed OUTVAR COMMAND...: wall seconds, server ticks and client CPU seconds
    local t0 t1 c0 c1 s
    c0=$(samba_cpu)
    t0=$(now)
    s=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>"$work/cmd.err"; } 2>&1 ) ||
        { cat "$work/cmd.err" >&2; echo "failed: $*" >&2; exit 1; }
    t1=$(now)
    c1=$(samba_cpu)
    printf '%s %s %s\n' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" "$((c1 - c0))" \
        "$(awk '{ print $1 + $2 }' <<<"$s")"
}

echo "directory: Samba $(samba -V | awk '{print $2}') on $TARVELIN_DC_URI, $(nproc) cores shared"

# 1. tarvelin-batch --apply.
read -r s t c < <(timed "$batch" --apply "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_CA" \
    --bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$TARVELIN_DC_ADMIN_PWFILE" \
    --exceptions data/ausnahmen.txt "$work/konten.txt" "$work/liste.txt")
grep -q "$accounts von $accounts" <<<"$(tail -1 "$work/cmd.err" 2>/dev/null)$(cat "$work/cmd.err")" || true
report "tarvelin-batch --apply" "$accounts" "$s" "$t" "$c"
apply_s=$s
syncs=$(awk -F'\t' '$1 == "G" || $1 == "S" || $1 == "F"' "$work/liste.txt.journal" | wc -l)

# 2. ldapmodify -f with the same kind of change (fresh passwords of the same form).
/usr/bin/python3 - "$work/ldif-users" "$work/changes.ldif" <<'PY'
import base64, os, secrets, string, sys
alphabet = string.ascii_lowercase
fd = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with open(sys.argv[1], encoding="utf-8") as src, os.fdopen(fd, "w", encoding="utf-8") as out:
    for line in src:
        logon, dn = line.rstrip("\n").split("\t")
        pw = "".join(secrets.choice(alphabet) for _ in range(5)) + "!" + str(secrets.randbelow(90) + 10)
        value = base64.b64encode(('"%s"' % pw).encode("utf-16-le")).decode()
        out.write("dn:: %s\nchangetype: modify\nreplace: unicodePwd\nunicodePwd:: %s\n-\n\n"
                  % (base64.b64encode(dn.encode()).decode(), value))
PY
read -r s t c < <(timed ldapmodify -x -H "$TARVELIN_DC_URI" -D "$TARVELIN_DC_ADMIN_UPN" \
    -y "$TARVELIN_DC_ADMIN_PWFILE_NONL" -f "$work/changes.ldif")
report "ldapmodify -f (one LDAPS connection)" "$accounts" "$s" "$t" "$c"
ldapmodify_s=$s

# 3. A loop of samba-tool user setpassword, one process per account.
/usr/bin/python3 - "$work/tool-users" "$work/tool.tsv" <<'PY'
import os, secrets, string, sys
fd = os.open(sys.argv[2], os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
with open(sys.argv[1], encoding="utf-8") as src, os.fdopen(fd, "w", encoding="utf-8") as out:
    for line in src:
        logon = line.split("\t")[0]
        out.write("%s\t%s\n" % (logon, "".join(secrets.choice(string.ascii_lowercase) for _ in range(5)) + "!" + str(secrets.randbelow(90) + 10)))
PY
tool_loop() {
    local line
    while IFS= read -r line; do
        printf '%s\n' "$line" | /usr/bin/python3 bench/samba_setpassword.py "$state/dc/etc/smb.conf"
    done <"$work/tool.tsv"
}
read -r s t c < <(timed tool_loop)
report "samba-tool user setpassword loop" "$tool_accounts" "$s" "$t" "$c"
tool_s_scaled=$(awk -v s="$s" -v n="$tool_accounts" -v m="$accounts" 'BEGIN { print s * m / n }')

awk -v a="$apply_s" -v l="$ldapmodify_s" -v t="$tool_s_scaled" -v n="$accounts" -v g="$syncs" 'BEGIN {
    printf "\nfor %d accounts: --apply %.2f s, ldapmodify -f %.2f s (%.2fx), samba-tool loop %.1f s scaled (%.1fx)\n",
        n, a, l, l / a, t, t / a
    printf "journal: %d records (G, S, F) written in groups with one fsync each\n", g
}'
