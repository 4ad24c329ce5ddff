#!/usr/bin/env bash
# Reading accounts from the real test directory: read_tests.sh CASE STATEDIR BATCH
#   users      --from-directory gives exactly the users ldapsearch gives (base, scope, filter)
#   group      --group gives exactly the nested members, found by walking the member values
#   script     every DN of the generated script, its quoting undone, names an existing object
#   refusals   wrong CA, wrong host name, no StartTLS, wrong password, open password file, no
#              such base, a base that is no DN, a malformed filter
#   kerberos   a GSSAPI bind with a ticket from the test domain's KDC
#   tls        LDAPTLS_CACERT alone trusted, no setting loosens the check, references at the
#              domain root counted, a logon name with a leading blank left out
# Every case fails (never skips) when the fixture's directory is not there.
set -euo pipefail

case_name=$1
state=$2
batch=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
check="/usr/bin/python3 $here/directory_read_check.py"

[[ -r $state/env ]] || { echo "read_tests: no directory fixture at $state (directory_start failed?)" >&2; exit 1; }
# shellcheck disable=SC1091
. "$state/env"

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-read-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The administrator's password for tarvelin-batch: a file only its owner may read.
install -m 600 "$TARVELIN_DC_ADMIN_PWFILE" "$work/pw"
simple=(--bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$work/pw" --ca-file "$TARVELIN_DC_CA")

ldap() {
    LDAPTLS_CACERT=$TARVELIN_DC_CA ldapsearch -LLL -o ldif-wrap=no -E pr=1000/noprompt \
        -H "$TARVELIN_DC_URI" -x -D "$TARVELIN_DC_ADMIN_DN" -y "$TARVELIN_DC_ADMIN_PWFILE_NONL" "$@"
}

users_filter='(&(objectCategory=person)(objectClass=user))'

# The account file of a --from-directory run, as sorted lines without CR.
read_accounts() {
    local out=$1
    shift
    rm -f "$work/k.txt"
    "$batch" --from-directory "$TARVELIN_DC_URI" "${simple[@]}" "$@" "$work/k.txt" >/dev/null
    grep -c $'\r$' "$work/k.txt" >/dev/null || fail "no CR LF line ends in the account file"
    tr -d '\r' <"$work/k.txt" | LC_ALL=C sort >"$out"
}

compare() {
    local what=$1 ours=$2 theirs=$3
    if ! diff -q "$ours" "$theirs" >/dev/null; then
        fail "$what: account file and ldapsearch differ"
        diff "$ours" "$theirs" | head -20 >&2
    elif [[ ! -s $ours ]]; then
        fail "$what: no accounts at all"
    else
        echo "ok: $what ($(wc -l <"$ours") accounts)"
    fi
}

case_users() {
    # One level below an OU that holds users and further OUs with users of their own.
    read_accounts "$work/seed" --base "$TARVELIN_DC_SEED_OU"
    local one_level
    one_level=$($check shallowest-parent "$work/seed")
    local -a rows=(
        "$TARVELIN_DC_BASE|sub|"
        "$TARVELIN_DC_SEED_OU|sub|"
        "$one_level|one|"
        "$TARVELIN_DC_SEED_OU|sub|(displayName=*ü*)"
        "$TARVELIN_DC_SEED_OU|sub|sAMAccountName=a*"
    )
    local row base scope filter ldap_filter args
    for row in "${rows[@]}"; do
        IFS='|' read -r base scope filter <<<"$row"
        args=(--base "$base" --scope "$scope")
        ldap_filter=$users_filter
        if [[ -n $filter ]]; then
            args+=(--filter "$filter")
            [[ $filter == \(* ]] || filter="($filter)"
            ldap_filter="(&$users_filter$filter)"
        fi
        read_accounts "$work/ours" "${args[@]}"
        ldap -b "$base" -s "$scope" "$ldap_filter" sAMAccountName >"$work/ldif"
        $check accounts "$work/ldif" | LC_ALL=C sort >"$work/theirs"
        compare "users $scope $base $filter" "$work/ours" "$work/theirs"
    done
}

case_group() {
    read_accounts "$work/ours" --base "$TARVELIN_DC_BASE" --group "$TARVELIN_DC_SEED_GROUP"
    ldap -b "$TARVELIN_DC_BASE" -s sub "$users_filter" sAMAccountName >"$work/users.ldif"
    $check accounts "$work/users.ldif" >"$work/users"
    ldap -b "$TARVELIN_DC_BASE" -s sub '(objectClass=group)' member >"$work/groups.ldif"
    $check nested "$work/groups.ldif" "$work/users" "$TARVELIN_DC_SEED_GROUP" |
        LC_ALL=C sort >"$work/theirs"
    compare "nested members of $TARVELIN_DC_SEED_GROUP" "$work/ours" "$work/theirs"
    # The group really is nested: some of its users are members only through another group.
    ldap -b "$TARVELIN_DC_BASE" -s sub "(&$users_filter(memberOf=$($check escape "$TARVELIN_DC_SEED_GROUP")))" \
        1.1 | grep -c '^dn' >"$work/direct" || true
    (($(<"$work/direct") < $(wc -l <"$work/ours"))) ||
        fail "the seed group has no members through nested groups; the case shows nothing"
}

case_script() {
    rm -f "$work/k.txt" "$work/s.vbs"
    "$batch" --from-directory "$TARVELIN_DC_URI" "${simple[@]}" --base "$TARVELIN_DC_SEED_OU" \
        "$work/k.txt" "$work/s.vbs"
    $check script-dns "$work/s.vbs" | LC_ALL=C sort >"$work/script-dns"
    $check file-dns "$work/k.txt" | LC_ALL=C sort >"$work/file-dns"
    ldap -b "$TARVELIN_DC_SEED_OU" -s sub "$users_filter" 1.1 >"$work/ldif"
    /usr/bin/python3 -c '
import sys; sys.path.insert(0, sys.argv[1])
import directory_read_check as c
for e in c.ldif_entries(sys.argv[2]):
    print([v for k, v in e if k == "dn"][0])' "$here" "$work/ldif" | LC_ALL=C sort >"$work/dir-dns"
    [[ -s $work/script-dns ]] || fail "the script names no DN"
    diff -q "$work/script-dns" "$work/dir-dns" >/dev/null ||
        fail "the script's DNs are not exactly the directory's DNs"
    diff -q "$work/file-dns" "$work/dir-dns" >/dev/null ||
        fail "the account file's DNs are not exactly the directory's DNs"
    # A base search for one DN of every shape of name (the set of special bytes in it): the
    # directory takes the undone string back as the name of its object.
    local dn n=0
    $check shapes "$work/script-dns" >"$work/shapes"
    while IFS= read -r dn; do
        n=$((n + 1))
        [[ $(ldap -b "$dn" -s base '(objectClass=*)' 1.1 | grep -c '^dn') == 1 ]] ||
            fail "no object at the script's DN $dn"
    done <"$work/shapes"
    echo "ok: script DNs ($(wc -l <"$work/script-dns") DNs, $n name shapes searched by base)"
}

# Each refusal: exit status 1, its German text on standard error, no account file.
refuse() {
    local what=$1 text=$2
    shift 2
    rm -f "$work/k.txt"
    local status=0
    # Without a controlling terminal (setsid), so no case can stop at a password prompt.
    setsid -w "$batch" "$@" "$work/k.txt" >"$work/out" 2>"$work/err" </dev/null || status=$?
    if ((status != 1)); then
        fail "$what: exit status $status, not 1"
    elif ! grep -qF -- "$text" "$work/err"; then
        fail "$what: message lacks \"$text\": $(cat "$work/err")"
    elif [[ -e $work/k.txt ]]; then
        fail "$what: an account file was written"
    else
        echo "ok: $what: $(cat "$work/err")"
    fi
}

# A server on the LDAP port that answers StartTLS with "unavailable" and records every request
# it gets, to show that no bind follows the refusal.
start_plain_server() {
    /usr/bin/python3 - "$work/plain.port" "$work/plain.log" <<'PY' &
import socket, sys
s = socket.socket()
s.bind(('127.0.0.1', 0))
s.listen(1)
open(sys.argv[1], 'w').write(str(s.getsockname()[1]))
log = open(sys.argv[2], 'w')
conn, _ = s.accept()
conn.settimeout(10)
try:
    while True:
        data = conn.recv(4096)
        if not data:
            break
        # LDAPMessage: 30 len 02 01 id, then the protocol op's tag.
        msgid, op = data[4], data[5]
        log.write('%02x\n' % op)
        log.flush()
        if op == 0x77:  # extendedReq: unavailable (52), with a diagnostic
            diag = b'StartTLS not offered here'
            body = bytes([0x0a, 1, 52, 0x04, 0, 0x04, len(diag)]) + diag
            op_bytes = bytes([0x78, len(body)]) + body
            msg = bytes([0x02, 1, msgid]) + op_bytes
            conn.sendall(bytes([0x30, len(msg)]) + msg)
except Exception:
    pass
PY
    plain_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -s $work/plain.port ]] && break
        sleep 0.1
    done
}

case_refusals() {
    local args=(--base "$TARVELIN_DC_BASE")
    refuse "wrong CA" "wird nicht vertraut: die CA-Datei $TARVELIN_DC_WRONG_CA führt nicht zu ihm" \
        --from-directory "$TARVELIN_DC_URI" "${args[@]}" \
        --bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$work/pw" --ca-file "$TARVELIN_DC_WRONG_CA"
    refuse "wrong CA over StartTLS" "wird nicht vertraut" --from-directory "$TARVELIN_DC_LDAP_URI" \
        "${args[@]}" --bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$work/pw" \
        --ca-file "$TARVELIN_DC_WRONG_CA"
    # The same server under names its certificate does not hold: the fixture's, and the
    # address written IPv6-mapped.
    local uri
    for uri in "$TARVELIN_DC_WRONG_NAME_URI" "ldaps://[::ffff:$TARVELIN_DC_ADDR]"; do
        refuse "wrong host name $uri" "nennt nicht den Rechner" \
            --from-directory "$uri" "${args[@]}" "${simple[@]}"
    done
    refuse "unreachable" "nicht erreichbar" --from-directory "ldaps://$TARVELIN_DC_ADDR:1" \
        "${args[@]}" "${simple[@]}"
    printf 'falsch\n' >"$work/wrong.pw"
    chmod 600 "$work/wrong.pw"
    refuse "wrong password" "Name oder Passwort falsch (Verzeichnis: " \
        --from-directory "$TARVELIN_DC_URI" "${args[@]}" --bind "$TARVELIN_DC_ADMIN_UPN" \
        --password-file "$work/wrong.pw" --ca-file "$TARVELIN_DC_CA"
    install -m 644 "$TARVELIN_DC_ADMIN_PWFILE" "$work/open.pw"
    refuse "password file readable by others" "chmod 600" --from-directory "$TARVELIN_DC_URI" \
        "${args[@]}" --bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$work/open.pw" \
        --ca-file "$TARVELIN_DC_CA"
    refuse "no such base" "Die Suchbasis OU=Fehlt,$TARVELIN_DC_BASE gibt es im Verzeichnis nicht (Verzeichnis: " \
        --from-directory "$TARVELIN_DC_URI" --base "OU=Fehlt,$TARVELIN_DC_BASE" "${simple[@]}"
    refuse "a base that is no DN" "Die Suchbasis kaputt ist kein gültiger DN (erwartet wie OU=Schüler,DC=schule,DC=example) (Verzeichnis: 00002032: " \
        --from-directory "$TARVELIN_DC_URI" --base kaputt "${simple[@]}"
    refuse "a malformed filter" "Der Suchfilter (&(&(objectCategory=person)(objectClass=user))(cn=x) ist ungültig; bitte den zusätzlichen Filter prüfen (Verzeichnis: Bad search filter)" \
        --from-directory "$TARVELIN_DC_URI" "${args[@]}" --filter "(cn=x" "${simple[@]}"
    refuse "no terminal for the password" "Kein Terminal" --from-directory "$TARVELIN_DC_URI" \
        "${args[@]}" --bind "$TARVELIN_DC_ADMIN_UPN" --ca-file "$TARVELIN_DC_CA"
    start_plain_server
    refuse "plain connection" "keine verschlüsselte Verbindung" \
        --from-directory "ldap://127.0.0.1:$(<"$work/plain.port")" "${args[@]}" "${simple[@]}"
    kill "$plain_pid" 2>/dev/null || true
    wait "$plain_pid" 2>/dev/null || true
    # StartTLS (0x77), then at most the unbind (0x42) of a connection given up; never a bind.
    [[ $(tr -d '\n' <"$work/plain.log") =~ ^77(42)?$ ]] ||
        fail "the plain server got more than StartTLS: $(tr '\n' ' ' <"$work/plain.log")"
}

case_kerberos() {
    export KRB5_CONFIG=$TARVELIN_DC_KRB5_CONFIG
    export KRB5CCNAME=FILE:$work/krb5cc
    kinit "$TARVELIN_DC_ADMIN_UPN" <"$TARVELIN_DC_ADMIN_PWFILE" >/dev/null
    rm -f "$work/k.txt"
    "$batch" --from-directory "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_CA" \
        --base "$TARVELIN_DC_SEED_OU" "$work/k.txt" >/dev/null
    tr -d '\r' <"$work/k.txt" | LC_ALL=C sort >"$work/ours"
    ldap -b "$TARVELIN_DC_SEED_OU" -s sub "$users_filter" sAMAccountName >"$work/ldif"
    $check accounts "$work/ldif" | LC_ALL=C sort >"$work/theirs"
    compare "Kerberos bind" "$work/ours" "$work/theirs"
    klist -s || fail "no ticket after the run"
    kdestroy >/dev/null 2>&1 || true
    refuse "Kerberos without a ticket" "Kerberos fehlgeschlagen" \
        --from-directory "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_CA" --base "$TARVELIN_DC_BASE"
}

case_tls() {
    # The CA of LDAPTLS_CACERT alone, without --ca-file and without ldap.conf, is trusted.
    local pw=(--bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$work/pw")
    rm -f "$work/k.txt"
    if LDAPCONF=/dev/null LDAPTLS_CACERT=$TARVELIN_DC_CA "$batch" --from-directory \
        "$TARVELIN_DC_URI" --base "$TARVELIN_DC_SEED_OU" "${pw[@]}" "$work/k.txt" >/dev/null \
        2>"$work/err" && [[ -s $work/k.txt ]]; then
        echo "ok: LDAPTLS_CACERT alone ($(wc -l <"$work/k.txt") accounts)"
    else
        fail "LDAPTLS_CACERT alone: $(cat "$work/err")"
    fi
    # No setting loosens the check: an untrusted CA with REQCERT never, the wrong host name
    # with REQSAN never.
    LDAPTLS_CACERT=$TARVELIN_DC_WRONG_CA LDAPTLS_REQCERT=never refuse \
        "untrusted CA with LDAPTLS_REQCERT=never" "wird nicht vertraut" \
        --from-directory "$TARVELIN_DC_URI" --base "$TARVELIN_DC_BASE" "${pw[@]}"
    LDAPTLS_REQSAN=never LDAPTLS_REQCERT=allow refuse "wrong host name with LDAPTLS_REQSAN=never" \
        "nennt nicht den Rechner" --from-directory "$TARVELIN_DC_WRONG_NAME_URI" \
        --base "$TARVELIN_DC_BASE" "${simple[@]}"

    # A subtree search at the domain root meets the references Samba returns for the
    # partitions below it (configuration, DNS zones): counted as ldapsearch sees them.
    local refs
    refs=$(ldap -b "$TARVELIN_DC_BASE" -s sub "$users_filter" 1.1 | grep -c '^# ref' || true)
    rm -f "$work/k.txt"
    "$batch" --from-directory "$TARVELIN_DC_URI" --base "$TARVELIN_DC_BASE" "${simple[@]}" \
        "$work/k.txt" >/dev/null 2>"$work/err" || fail "read at the root: $(cat "$work/err")"
    local said="$refs Verweise des Verzeichnisses (Referrals) nicht verfolgt"
    ((refs == 1)) && said="1 Verweis des Verzeichnisses (Referral) nicht verfolgt"
    if ((refs == 0)); then
        fail "ldapsearch saw no references at $TARVELIN_DC_BASE"
    elif grep -qxF "$said; Konten dort wurden nicht gelesen" "$work/err"; then
        echo "ok: $refs references at the root counted"
    else
        fail "references at the root: ldapsearch $refs, ours: $(cat "$work/err")"
    fi

    # A user whose logon name begins with a blank is left out and named by its DN.
    local dn="CN=Blank Lead,$TARVELIN_DC_SEED_OU"
    ldapmodify_admin() {
        LDAPTLS_CACERT=$TARVELIN_DC_CA ldapmodify -H "$TARVELIN_DC_URI" -x \
            -D "$TARVELIN_DC_ADMIN_DN" -y "$TARVELIN_DC_ADMIN_PWFILE_NONL" >/dev/null
    }
    printf 'dn: %s\nchangetype: add\nobjectClass: user\nsAMAccountName:: %s\n' \
        "$dn" "$(printf ' blanklead' | base64)" | ldapmodify_admin ||
        fail "could not add a user with a leading blank"
    rm -f "$work/k.txt"
    "$batch" --from-directory "$TARVELIN_DC_URI" --base "$TARVELIN_DC_SEED_OU" "${simple[@]}" \
        "$work/k.txt" >/dev/null 2>"$work/err" || fail "read with the odd name: $(cat "$work/err")"
    printf 'dn: %s\nchangetype: delete\n' "$dn" | ldapmodify_admin || fail "could not delete $dn"
    if grep -qF "Konto $dn ausgelassen: sein Anmeldename (sAMAccountName) beginnt oder endet mit Leerraum" "$work/err" &&
        grep -qxF "1 Konto wegen seines Anmeldenamens ausgelassen" "$work/err" &&
        ! grep -qF "blanklead" "$work/k.txt"; then
        echo "ok: a logon name with a leading blank left out and named"
    else
        fail "leading blank: $(cat "$work/err")"
    fi
}

"case_$case_name"
((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
