#!/usr/bin/env bash
# tarvelin-batch --apply against the fixture's Samba AD DC, one case per call:
#
#   apply_test.sh CASE STATEDIR BATCH
#
# Each case makes users of its own in an OU of its own (the seeded users keep the passwords
# the other directory tests bind with) and proves every claim by the directory's own answer:
# a simple bind with the list's password, kinit refusing the old one (Samba still takes an old
# password over NTLM and simple binds for an hour, "old password allowed period"; Kerberos
# never), pwdLastSet read back as the administrator.
set -euo pipefail

case_name=$1
state=$2
batch=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
tool=$here/apply_tool.py
py=/usr/bin/python3

[[ -f $state/env ]] || { echo "no fixture env in $state (directory_start failed?)" >&2; exit 1; }
# shellcheck disable=SC1091
. "$state/env"
export LDAPTLS_CACERT=$TARVELIN_DC_CA LDAPTLS_REQCERT=demand
export KRB5_CONFIG=$TARVELIN_DC_KRB5_CONFIG

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-apply.XXXXXX")
batch_pid=
cleanup() {
    [[ -n $batch_pid ]] && kill -KILL "$batch_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export KRB5CCNAME=FILE:$work/krb5cc

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
check() { # check MESSAGE COMMAND...
    local message=$1
    shift
    "$@" || fail "$message"
}
finish() {
    ((failures == 0)) || { echo "$failures check(s) failed in $case_name" >&2; exit 1; }
    echo "$case_name: all checks passed"
}

admin_ldap() { # ldapsearch/ldapmodify as the administrator
    local cmd=$1 extra=()
    shift
    [[ $cmd == ldapsearch ]] && extra=(-LLL -o ldif_wrap=no)
    "$cmd" "${extra[@]}" -x -H "$TARVELIN_DC_URI" -D "$TARVELIN_DC_ADMIN_UPN" -y "$TARVELIN_DC_ADMIN_PWFILE_NONL" "$@"
}
attr() { # attr DN NAME: the attribute's value as the administrator reads it
    admin_ldap ldapsearch -b "$1" -s base '(objectClass=*)' "$2" | awk -v a="$2: " 'index($0, a) == 1 { print substr($0, length(a) + 1) }'
}
bind_ok() { # bind_ok LOGON PWFILE(no line end)
    ldapsearch -LLL -x -H "$TARVELIN_DC_URI" -D "$1@tarvelin.test" -y "$2" -b '' -s base dn >/dev/null 2>&1
}
# bind_must_change LOGON PWFILE(no line end): the password is the account's, and it must be
# changed first: the directory refuses the bind with AD's reason 773, not 52e (wrong password).
bind_must_change() {
    local said
    said=$(ldapsearch -LLL -x -H "$TARVELIN_DC_URI" -D "$1@tarvelin.test" -y "$2" -b '' -s base dn 2>&1) || true
    [[ $said == *"AcceptSecurityContext error, data 773,"* ]]
}
krb_ok() { # krb_ok LOGON PWFILE(with line end)
    kinit "$1@$TARVELIN_DC_REALM" <"$2" >/dev/null 2>&1
}

# make_users N: an OU of this case with N users; konten.txt, old.tsv and old/LOGON.{pw,krb}.
make_users() {
    ou="OU=Apply $case_name $RANDOM$RANDOM,$TARVELIN_DC_BASE"
    "$py" "$tool" users "$ou" "$1" "$work"
    admin_ldap ldapmodify -f "$work/users.ldif" >/dev/null
    mkdir -m 0700 "$work/old" "$work/new"
    "$py" "$tool" pwfiles "$work/old.tsv" 2 "$work/old"
    mapfile -t logons < <(cut -f1 "$work/old.tsv")
}

# new_passwords: new/LOGON.{pw,krb} from the list the run wrote.
new_passwords() {
    tr -d '\r' <"$work/liste.txt" >"$work/new.tsv"
    "$py" "$tool" pwfiles "$work/new.tsv" 1 "$work/new"
}

connection=(--apply "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_CA" --bind "$TARVELIN_DC_ADMIN_UPN"
    --password-file "$TARVELIN_DC_ADMIN_PWFILE" --exceptions "$here/../../data/ausnahmen.txt")
run_batch() { # run_batch ARGS...: status in $rc, output in $work/out and $work/err
    rc=0
    "$batch" "$@" >"$work/out" 2>"$work/err" </dev/null || rc=$?
}

# No list password in the journal or on standard error.
no_password_leaks() {
    local logon
    for logon in "${logons[@]}"; do
        [[ -f $work/new/$logon.pw ]] || continue
        if grep -qF -f "$work/new/$logon.pw" "$work/liste.txt.journal" "$work/err"; then
            fail "the password of $logon is in the journal or on standard error"
        fi
    done
}

system_accounts=(Administrator krbtgt Guest)
system_dn() { printf 'CN=%s,CN=Users,%s' "$1" "$TARVELIN_DC_BASE"; }
add_system_accounts() {
    local a
    for a in "${system_accounts[@]}"; do printf '%s\t%s\r\n' "$a" "$(system_dn "$a")" >>"$work/konten.txt"; done
}
remember_system_accounts() {
    local a
    for a in "${system_accounts[@]}"; do attr "$(system_dn "$a")" pwdLastSet >"$work/$a.before"; done
}
system_accounts_kept() {
    local a
    for a in "${system_accounts[@]}"; do
        [[ $(attr "$(system_dn "$a")" pwdLastSet) == "$(cat "$work/$a.before")" ]] ||
            fail "the password of $a was touched"
    done
    check "the administrator's password no longer works" \
        bind_ok Administrator "$TARVELIN_DC_ADMIN_PWFILE_NONL"
}

# ---------------------------------------------------------------------------------------------

case_sets() {
    make_users 12
    add_system_accounts
    remember_system_accounts
    run_batch "${connection[@]}" "$work/konten.txt" "$work/liste.txt"
    check "exit status $rc, expected 0: $(cat "$work/err")" test "$rc" -eq 0
    check "summary: $(cat "$work/out")" grep -qx "12 von 12 Konten geändert" "$work/out"
    [[ -z $(cat "$work/err") ]] || fail "standard error not empty off a terminal: $(cat -A "$work/err")"
    new_passwords
    local logon
    for logon in "${logons[@]}"; do
        check "$logon cannot bind with the list's password" bind_ok "$logon" "$work/new/$logon.pw"
        if krb_ok "$logon" "$work/old/$logon.krb"; then fail "$logon still has its old password"; fi
    done
    system_accounts_kept
    for a in "${system_accounts[@]}"; do
        if grep -q "^$a"$'\t' "$work/liste.txt"; then fail "$a is in the list"; fi
    done
    check "list not 0600" test "$(stat -c %a "$work/liste.txt")" = 600
    check "journal not 0600" test "$(stat -c %a "$work/liste.txt.journal")" = 600
    [[ $("$py" "$tool" journal "$work/liste.txt.journal" | cut -f2 | sort -u) == set ]] ||
        fail "journal does not name every row as set"
    no_password_leaks

    # A second run on the same list is refused: its journal belongs to this run.
    run_batch "${connection[@]}" --replace-list "$work/konten.txt" "$work/liste.txt"
    check "a second --apply over a journal was not refused" test "$rc" -eq 1
    check "refusal names the journal: $(cat "$work/err")" grep -q "Journal" "$work/err"
    # Resuming a finished run sends nothing and says so, with what the run reported.
    run_batch "${connection[@]}" --resume "$work/liste.txt"
    check "resume of a finished run: status $rc" test "$rc" -eq 0
    check "resume of a finished run: $(cat "$work/out")" \
        grep -qx "Nichts mehr zu tun, nichts gesendet: .*: 12 von 12 Konten geändert" "$work/out"
    finish
}

case_must_change() {
    make_users 6
    add_system_accounts
    remember_system_accounts
    local kept=${logons[2]} keptDn
    keptDn=$(awk -F'\t' -v l="$kept" '$1 == l { print $2 }' "$work/old.tsv")
    local before
    before=$(attr "$keptDn" pwdLastSet)
    # On a terminal (script(1) gives the run one), standard error shows the updating line.
    local command
    printf -v command '%q ' "$batch" "${connection[@]}" --must-change --untick "$kept" \
        "$work/konten.txt" "$work/liste.txt"
    rc=0
    script -qec "$command" /dev/null </dev/null >"$work/tty" 2>&1 || rc=$?
    check "exit status $rc: $(cat -A "$work/tty")" test "$rc" -eq 0
    check "summary: $(cat -A "$work/tty")" grep -q "5 von 5 Konten geändert" "$work/tty"
    check "no progress line on the terminal: $(cat -A "$work/tty")" \
        grep -qaE $'\r''5 von 5, 0 fehlgeschlagen, [0-9]+,[0-9]/s, noch [0-9]+:[0-9]{2} min' "$work/tty"
    local logon dn
    while IFS=$'\t' read -r logon dn _; do
        if [[ $logon == "$kept" ]]; then
            check "the unticked account's pwdLastSet changed" test "$(attr "$dn" pwdLastSet)" = "$before"
        else
            check "pwdLastSet of $logon is not 0" test "$(attr "$dn" pwdLastSet)" = 0
        fi
    done <"$work/old.tsv"
    system_accounts_kept
    finish
}

# The directory killed in the middle of a run; afterwards the journal is exact and --resume
# finishes with the list's passwords.
restart_samba() {
    samba -F -M single --debug-stdout -s "$state/dc/etc/smb.conf" </dev/null >>"$state/samba.log" 2>&1 &
    local pid=$! stat i
    disown "$pid"
    stat=$(<"/proc/$pid/stat")
    # The fixture's own record, so that its stop finds this server.
    printf '%s %s\n' "$pid" "$(awk '{print $20}' <<<"${stat##*) }")" >"$state/run/samba.pid.fixture"
    sed -i "s/^TARVELIN_DC_PID=.*/TARVELIN_DC_PID='$pid'/" "$state/env"
    for ((i = 0; i < 600; i++)); do
        ldapsearch -LLL -x -H "$TARVELIN_DC_URI" -b '' -s base -o nettimeout=2 dnsHostName >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "samba did not come back" >&2
    exit 1
}

# --resume sets the rest: every account then has the list's password.
resume_finishes() {
    run_batch "${connection[@]}" --resume "$work/liste.txt"
    check "resume: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    check "resume summary: $(cat "$work/out")" \
        grep -qx "${#logons[@]} von ${#logons[@]} Konten geändert" "$work/out"
    for logon in "${logons[@]}"; do
        check "$logon lacks the list's password after --resume" bind_ok "$logon" "$work/new/$logon.pw"
    done
}

# start_run ARGS...: tarvelin-batch in the background, its pid in $batch_pid.
start_run() {
    "$batch" "$@" >"$work/out" 2>"$work/err" </dev/null &
    batch_pid=$!
}
# wait_for_set N: until the journal names N rows as set.
wait_for_set() {
    local i set=0
    for ((i = 0; i < 1200; i++)); do
        if [[ -f $work/liste.txt.journal ]]; then
            set=$("$py" "$tool" journal "$work/liste.txt.journal" | awk -F'\t' '$2 == "set"' | wc -l)
            ((set >= $1)) && return 0
        fi
        sleep 0.05
    done
    fail "the run did not get going ($set set)"
}
# kill_run: the run started by start_run killed with SIGKILL, as a crash or an operator does.
kill_run() {
    kill -KILL "$batch_pid"
    wait "$batch_pid" 2>/dev/null || true
    batch_pid=
}

case_kill_resume() {
    make_users 200
    start_run "${connection[@]}" "$work/konten.txt" "$work/liste.txt"
    wait_for_set 40
    # Nothing of a password in what every user of the machine can read of the process.
    new_passwords
    cut -f2 "$work/new.tsv" >"$work/new.passwords"
    if tr '\0' '\n' <"/proc/$batch_pid/cmdline" | grep -qF -f "$work/new.passwords" ||
        tr '\0' '\n' <"/proc/$batch_pid/environ" | grep -qF -f "$work/new.passwords"; then
        fail "a password is in the arguments or the environment"
    fi
    kill -KILL "$TARVELIN_DC_PID"
    rc=0
    wait "$batch_pid" || rc=$?
    batch_pid=
    check "exit status $rc after the directory died, expected 1" test "$rc" -eq 1
    check "no word of --resume: $(cat "$work/err")" grep -q -- "--resume" "$work/err"
    restart_samba

    local logon state row changed=0 doubt=0
    while IFS=$'\t' read -r row state logon; do
        case $state in
        set)
            check "$logon is journaled as set but the list's password fails" bind_ok "$logon" "$work/new/$logon.pw"
            changed=$((changed + 1))
            ;;
        none)
            check "$logon was never sent but lost its old password" krb_ok "$logon" "$work/old/$logon.krb"
            if bind_ok "$logon" "$work/new/$logon.pw"; then fail "$logon was never sent but has the new password"; fi
            ;;
        sent) doubt=$((doubt + 1)) ;;
        *) fail "row $row: unexpected state $state" ;;
        esac
    done < <("$py" "$tool" journal "$work/liste.txt.journal")
    echo "after the kill: $changed confirmed, $doubt sent without answer, rest not sent"
    ((doubt <= 32)) || fail "$doubt in doubt: more than the requests in flight"

    resume_finishes
    no_password_leaks
    finish
}

case_wrong_bind() {
    make_users 2
    umask 077
    printf 'Falsch-%s\n' "$RANDOM" >"$work/wrong.pw"
    run_batch --apply "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_CA" --bind "$TARVELIN_DC_ADMIN_UPN" \
        --password-file "$work/wrong.pw" "$work/konten.txt" "$work/liste.txt"
    check "exit status $rc, expected 1" test "$rc" -eq 1
    check "no refusal of the bind: $(cat "$work/err")" grep -q "abgelehnt" "$work/err"
    if [[ -e $work/liste.txt || -e $work/liste.txt.journal ]]; then fail "a list or journal was left"; fi
    # A server certificate from an authority not trusted: refused before any bind.
    run_batch --apply "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_WRONG_CA" --bind "$TARVELIN_DC_ADMIN_UPN" \
        --password-file "$TARVELIN_DC_ADMIN_PWFILE" "$work/konten.txt" "$work/liste.txt"
    check "untrusted server: exit status $rc, expected 1" test "$rc" -eq 1
    check "untrusted server not reported: $(cat "$work/err")" grep -q "nicht vertraut" "$work/err"
    if [[ -e $work/liste.txt || -e $work/liste.txt.journal ]]; then fail "a list or journal was left"; fi
    for logon in "${logons[@]}"; do
        check "$logon lost its password" krb_ok "$logon" "$work/old/$logon.krb"
    done
    finish
}

case_missing_dn() {
    make_users 4
    local gone="CN=Gibt es nicht,$ou"
    printf 'weg\t%s\r\n' "$gone" >>"$work/konten.txt"
    run_batch "${connection[@]}" --dry-run "$work/konten.txt" "$work/liste.txt"
    check "dry run: exit status $rc, expected 1" test "$rc" -eq 1
    check "dry run: $(cat "$work/out")" grep -qx "4 von 5 Konten würden geändert; nichts wurde geändert" "$work/out"
    check "dry run does not name the missing DN: $(cat "$work/err")" grep -qF "weg: $gone nennt kein Objekt" "$work/err"
    check "dry run does not say what it would do" test "$(grep -c '^Würde das Passwort von ' "$work/out")" -eq 4
    if [[ -e $work/liste.txt ]]; then fail "the dry run wrote the list"; fi
    for logon in "${logons[@]}"; do
        check "the dry run changed $logon" krb_ok "$logon" "$work/old/$logon.krb"
    done

    run_batch "${connection[@]}" --handout "$work/liste.pdf" "$work/konten.txt" "$work/liste.txt"
    check "exit status $rc, expected 1" test "$rc" -eq 1
    check "summary: $(cat "$work/out")" grep -qx "4 von 5 Konten geändert" "$work/out"
    check "the missing DN is not reported with its reason and the directory's text: $(cat "$work/err")" \
        grep -qE "^weg \(CN=Gibt es nicht,.*\): Das Konto gibt es im Verzeichnis nicht \(No such object: .+\)$" "$work/err"
    # The refused account in its file for the help desk, named on standard error; no password.
    local failed=$work/liste.fehlgeschlagen.txt
    check "the failed accounts' file is not named: $(cat "$work/err")" \
        grep -qF "Die fehlgeschlagenen Konten (1) stehen in $failed" "$work/err"
    check "failed accounts' header: $(head -1 "$failed")" test "$(head -1 "$failed")" = $'Anmeldename\tDN\tGrund\r'
    check "failed accounts: $(cat "$failed")" test "$(wc -l <"$failed")" -eq 2
    check "failed account's row: $(tail -1 "$failed")" \
        grep -qE $'^weg\tCN=Gibt es nicht,[^\t]*\tDas Konto gibt es im Verzeichnis nicht \\(No such object: .+\\)\r$' "$failed"
    new_passwords
    for logon in "${logons[@]}"; do
        check "$logon lacks the list's password" bind_ok "$logon" "$work/new/$logon.pw"
        if grep -qF -f "$work/new/$logon.pw" "$failed"; then fail "a password is in the failed accounts' file"; fi
    done
    # The slips name the confirmed accounts, never the refused one.
    pdftotext -raw -enc UTF-8 "$work/liste.pdf" "$work/slips.txt" || fail "no slips"
    for logon in "${logons[@]}"; do
        check "no slip for $logon" grep -qx "$logon" "$work/slips.txt"
    done
    if grep -qx "weg" "$work/slips.txt"; then fail "a slip promises the refused account"; fi
    [[ $("$py" "$tool" journal "$work/liste.txt.journal" | awk -F'\t' '$3 == "weg" { print $2 }') == failed ]] ||
        fail "the journal does not hold the refusal"
    finish
}

case_complexity() {
    make_users 5
    run_batch "${connection[@]}" --length 5 --digits 0 "$work/konten.txt" "$work/liste.txt"
    check "exit status $rc, expected 1" test "$rc" -eq 1
    check "summary: $(cat "$work/out")" grep -qx "0 von 5 Konten geändert" "$work/out"
    check "not every account refused with the directory's text: $(cat "$work/err")" \
        test "$(grep -c 'Constraint violation' "$work/err")" -eq 5
    check "not every account refused for the password policy: $(cat "$work/err")" \
        test "$(grep -cF ': Das Passwort verletzt die Passwortrichtlinie des Verzeichnisses (Länge, Komplexität oder frühere Passwörter) (Constraint violation: 0000052D: ' "$work/err")" -eq 5
    new_passwords
    for logon in "${logons[@]}"; do
        check "$logon lost its old password" krb_ok "$logon" "$work/old/$logon.krb"
    done
    no_password_leaks
    finish
}

# Bound as a user of the seeded domain who may not reset other users' passwords: every account
# refused with the German reason beside the directory's text, and none changed.
case_no_right() {
    make_users 3
    local user="" sam dn pw
    umask 077
    while IFS=$'\t' read -r sam dn pw; do
        [[ -n $pw ]] || continue
        printf '%s' "$pw" >"$work/user.pw.nonl"
        bind_ok "$sam" "$work/user.pw.nonl" || continue
        printf '%s\n' "$pw" >"$work/user.pw"
        user=$sam
        break
    done <"$TARVELIN_DC_USERS_TSV"
    [[ -n $user ]] || { fail "no seeded user who can bind"; finish; }
    run_batch --apply "$TARVELIN_DC_URI" --ca-file "$TARVELIN_DC_CA" --bind "$user@tarvelin.test" \
        --password-file "$work/user.pw" "$work/konten.txt" "$work/liste.txt"
    check "exit status $rc, expected 1: $(cat "$work/err")" test "$rc" -eq 1
    check "summary: $(cat "$work/out")" grep -qx "0 von 3 Konten geändert" "$work/out"
    local logon
    for logon in "${logons[@]}"; do
        check "$logon not refused for want of the right: $(cat "$work/err")" grep -qE \
            "^$logon \(CN=$logon,.*\): Keine Berechtigung, das Passwort dieses Kontos zu setzen \(Insufficient access: .+\)$" "$work/err"
        check "$logon lost its old password" krb_ok "$logon" "$work/old/$logon.krb"
    done
    check "the seeded user's password changed" bind_ok "$user" "$work/user.pw.nonl"
    finish
}

# The disk fills while the journal is written: a tmpfs of its own in a private mount namespace,
# filled by another writer in the middle of the run. Sending stops at the first write that
# fails; no account the journal does not name as sent was changed; --resume (with the list and
# journal copied to a disk with room) finishes.
case_disk_full() {
    make_users 200
    mkdir "$work/small"
    unshare -m --propagation private bash -s -- "$work" "$batch" "${connection[@]}" <<'INNER'
set -euo pipefail
work=$1 batch=$2
shift 2
mount -t tmpfs -o size=256k,mode=0700 tarvelin-apply-full "$work/small"
"$batch" "$@" "$work/konten.txt" "$work/small/liste.txt" >"$work/out" 2>"$work/err" </dev/null &
pid=$!
for ((i = 0; i < 1200; i++)); do
    [[ -f $work/small/liste.txt.journal ]] &&
        (($(grep -c "^S"$'\t' "$work/small/liste.txt.journal" || true) >= 20)) && break
    sleep 0.05
done
dd if=/dev/zero of="$work/small/filler" bs=4k status=none 2>/dev/null || true
rc=0
wait "$pid" || rc=$?
echo "$rc" >"$work/rc"
cp "$work/small/liste.txt" "$work/small/liste.txt.journal" "$work/"
INNER
    rc=$(cat "$work/rc")
    check "exit status $rc after the disk filled, expected 1" test "$rc" -eq 1
    check "the full disk is not reported: $(cat "$work/err")" grep -q "Journal kann nicht geschrieben werden" "$work/err"
    new_passwords
    local row state logon set=0 doubt=0 none=0
    while IFS=$'\t' read -r row state logon; do
        case $state in
        set)
            set=$((set + 1))
            check "$logon journaled as set lacks the list's password" bind_ok "$logon" "$work/new/$logon.pw"
            ;;
        none)
            none=$((none + 1))
            check "$logon, never sent, lost its old password" krb_ok "$logon" "$work/old/$logon.krb"
            ;;
        sent | failed) doubt=$((doubt + 1)) ;;
        esac
    done < <("$py" "$tool" journal "$work/liste.txt.journal")
    echo "after the disk filled: $set confirmed, $doubt sent, $none never sent"
    ((none > 0)) || fail "the run did not stop sending when the disk filled"
    resume_finishes
    finish
}

# ---------------------------------------------------------------------------------------------
# The journal's tie to its list and its run.

# last_set_all FILE: every test user's pwdLastSet as the administrator reads it. A reset, even
# to the same password, changes it: equal files before and after prove that nothing was set.
last_set_all() {
    local logon dn
    while IFS=$'\t' read -r logon dn _; do
        printf '%s\t%s\n' "$logon" "$(attr "$dn" pwdLastSet)"
    done <"$work/old.tsv" >"$1"
}
nothing_set_since() { # nothing_set_since FILE: no test user's pwdLastSet changed since FILE
    last_set_all "$work/last-set.now"
    cmp -s "$1" "$work/last-set.now" || fail "a refused or finished resume changed passwords: $(diff "$1" "$work/last-set.now" | head -5)"
}
refused_naming_both() { # refused_naming_both TEXT: the resume refused with TEXT, both files named
    check "resume: status $rc, expected 1: $(cat "$work/err")" test "$rc" -eq 1
    check "resume refusal: $(cat "$work/err")" grep -qF "$1" "$work/err"
    check "the refusal names the list: $(cat "$work/err")" grep -qF "$work/liste.txt " "$work/err"
    check "the refusal names the journal: $(cat "$work/err")" grep -qF "$work/liste.txt.journal" "$work/err"
}

# One password of a complete run's list edited, then --resume: refused, and nothing sent; every
# account keeps the password the run set, the edited one works for nobody.
case_resume_edited() {
    make_users 8
    run_batch "${connection[@]}" "$work/konten.txt" "$work/liste.txt"
    check "the run: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    new_passwords
    last_set_all "$work/last-set.before"
    local victim=${logons[3]}
    "$py" "$tool" edit "$work/liste.txt" "$victim" "$work/edited.pw"
    run_batch "${connection[@]}" --resume "$work/liste.txt"
    refused_naming_both "gehört nicht zum Journal"
    nothing_set_since "$work/last-set.before"
    local logon
    for logon in "${logons[@]}"; do
        check "$logon lost the password the run set" bind_ok "$logon" "$work/new/$logon.pw"
    done
    if bind_ok "$victim" "$work/edited.pw"; then fail "the edited password was set for $victim"; fi
    finish
}

# A run killed early, the journal of an earlier complete run of the same accounts put in its
# journal's place, then --resume: refused, and every account stays as the two runs left it.
case_resume_swapped() {
    make_users 60
    run_batch "${connection[@]}" "$work/konten.txt" "$work/liste.txt"
    check "the first run: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    new_passwords
    mv "$work/new" "$work/first"
    mkdir -m 0700 "$work/new"
    mv "$work/liste.txt.journal" "$work/first.journal"
    start_run "${connection[@]}" --replace-list "$work/konten.txt" "$work/liste.txt"
    wait_for_set 5
    kill_run
    new_passwords
    "$py" "$tool" journal "$work/liste.txt.journal" >"$work/second.states"
    cp "$work/first.journal" "$work/liste.txt.journal"
    last_set_all "$work/last-set.before"
    run_batch "${connection[@]}" --resume "$work/liste.txt"
    refused_naming_both "gehört nicht zum Journal"
    nothing_set_since "$work/last-set.before"
    local row state logon
    while IFS=$'\t' read -r row state logon; do
        case $state in
        set) check "$logon lacks the second run's password" bind_ok "$logon" "$work/new/$logon.pw" ;;
        none)
            check "$logon, never sent by the second run, lacks the first run's password" \
                bind_ok "$logon" "$work/first/$logon.pw"
            ;;
        esac
    done <"$work/second.states"
    finish
}

# --apply --must-change killed midway, then --resume as the README shows it, without
# --must-change: every account has the list's password and must change it at the next logon.
case_resume_must_change() {
    make_users 60
    start_run "${connection[@]}" --must-change "$work/konten.txt" "$work/liste.txt"
    wait_for_set 10
    kill_run
    new_passwords
    local unsent
    unsent=$("$py" "$tool" journal "$work/liste.txt.journal" | awk -F'\t' '$2 == "none"' | wc -l)
    ((unsent > 0)) || fail "the run was not killed midway: every row was sent"
    run_batch "${connection[@]}" --resume "$work/liste.txt"
    check "resume: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    check "resume summary: $(cat "$work/out")" grep -qx "60 von 60 Konten geändert" "$work/out"
    local logon dn
    while IFS=$'\t' read -r logon dn _; do
        check "pwdLastSet of $logon is not 0 after the resume" test "$(attr "$dn" pwdLastSet)" = 0
        check "$logon: the list's password is not the one to change" bind_must_change "$logon" "$work/new/$logon.pw"
        if bind_must_change "$logon" "$work/old/$logon.pw"; then fail "$logon: the old password still counts"; fi
        if krb_ok "$logon" "$work/old/$logon.krb"; then fail "$logon still has its old password"; fi
    done <"$work/old.tsv"
    finish
}

# A finished run (one account refused): --resume sends nothing, exits 0 and repeats what the
# run reported; --must-change against the run's setting is a usage error.
case_resume_finished() {
    make_users 6
    run_batch "${connection[@]}" "$work/konten.txt" "$work/liste.txt"
    check "the run: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    new_passwords
    last_set_all "$work/last-set.before"
    run_batch "${connection[@]}" --must-change --resume "$work/liste.txt"
    check "--must-change against the run: status $rc, expected 2" test "$rc" -eq 2
    check "--must-change against the run: $(cat "$work/err")" grep -q -- "--must-change widerspricht dem Lauf" "$work/err"
    run_batch "${connection[@]}" --resume "$work/liste.txt"
    check "resume of a finished run: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    check "resume of a finished run: $(cat "$work/out")" \
        grep -qx "Nichts mehr zu tun, nichts gesendet: .*: 6 von 6 Konten geändert" "$work/out"
    nothing_set_since "$work/last-set.before"
    local logon
    for logon in "${logons[@]}"; do
        check "$logon holds the list's password" bind_ok "$logon" "$work/new/$logon.pw"
    done
    finish
}

# Two runs on one list at once: while the first sends, a second --apply replacing the list and a
# --resume of it refuse; the first finishes with its own list.
case_concurrent() {
    make_users 60
    start_run "${connection[@]}" "$work/konten.txt" "$work/liste.txt"
    wait_for_set 3
    cp "$work/liste.txt" "$work/liste.first"
    local second
    for second in "--replace-list $work/konten.txt $work/liste.txt" "--resume $work/liste.txt"; do
        # shellcheck disable=SC2086
        "$batch" "${connection[@]}" $second >"$work/out2" 2>"$work/err2" </dev/null && rc=0 || rc=$?
        check "second run ($second) while the first sends: status $rc, expected 1" test "$rc" -eq 1
        check "second run ($second): $(cat "$work/err2")" grep -q "von einem anderen Lauf benutzt" "$work/err2"
    done
    check "the first run ended before the second was tried" kill -0 "$batch_pid"
    check "the list changed while the first run sent" cmp -s "$work/liste.txt" "$work/liste.first"
    rc=0
    wait "$batch_pid" || rc=$?
    batch_pid=
    check "the first run: status $rc: $(cat "$work/err")" test "$rc" -eq 0
    check "the first run: $(cat "$work/out")" grep -qx "60 von 60 Konten geändert" "$work/out"
    new_passwords
    local logon
    for logon in "${logons[@]}"; do
        check "$logon lacks the first run's password" bind_ok "$logon" "$work/new/$logon.pw"
        if krb_ok "$logon" "$work/old/$logon.krb"; then fail "$logon still has its old password"; fi
    done
    finish
}

"case_$case_name"
