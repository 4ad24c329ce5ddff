#!/usr/bin/env bash
# Proves the test directory is what the directory tests take it for, with the stock OpenLDAP
# and MIT Kerberos clients: every seeded user readable over verified LDAPS (more than one page),
# the nested group chain, the refusals (wrong CA, wrong host name, simple bind without TLS), a
# seeded password that binds, and a Kerberos bind with a ticket from the domain's own KDC.
#   directory_smoke.sh STATEDIR
set -uo pipefail

state=${1:?usage: directory_smoke.sh STATEDIR}
[[ -f $state/env ]] || {
    echo "FAIL: $state/env missing: the fixture did not start" >&2
    exit 1
}
# shellcheck source=/dev/null
. "$state/env"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
scratch=$(mktemp -d "$state/smoke.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export LDAPTLS_CACERT=$TARVELIN_DC_CA LDAPTLS_REQCERT=demand LDAPCONF=/dev/null LDAPRC=/dev/null
export KRB5_CONFIG=$TARVELIN_DC_KRB5_CONFIG KRB5CCNAME=FILE:$scratch/krb5cc

failures=0
check() { # check NAME COMMAND...: the command must succeed
    local name=$1
    shift
    if "$@"; then
        echo "ok   $name"
    else
        echo "FAIL $name"
        failures=$((failures + 1))
    fi
}

# Runs ldapsearch, keeps its output and exit code for the checks after it.
search() {
    ldapsearch -LLL -o ldif-wrap=no "$@" >"$scratch/out" 2>"$scratch/err"
    echo $? >"$scratch/rc"
}
rc_is() { [[ $(<"$scratch/rc") == "$1" ]] || { cat "$scratch/err" >&2; return 1; }; }
err_has() { grep -qF -- "$1" "$scratch/err" || { cat "$scratch/err" >&2; return 1; }; }

admin=(-x -D "$TARVELIN_DC_ADMIN_DN" -y "$TARVELIN_DC_ADMIN_PWFILE_NONL")
users='(&(objectCategory=person)(objectClass=user))'

# All seeded users, paged; values decoded and compared with what the fixture wrote.
search -H "$TARVELIN_DC_URI" "${admin[@]}" -E pr=1000/noprompt -b "$TARVELIN_DC_SEED_OU" \
    "$users" sAMAccountName displayName
check "paged LDAPS search succeeds" rc_is 0
cp "$scratch/out" "$scratch/seed.ldif"
check "the seed OU holds exactly the seeded users, each with a displayName" \
    /usr/bin/python3 "$here/ldif_check.py" users "$scratch/seed.ldif" "$TARVELIN_DC_USERS_TSV" \
    "$TARVELIN_DC_SEED_USERS"

# More than one page: ldapsearch notes each page's cookie. (Samba, unlike Windows, does not
# cut unpaged searches at 1,000, so only the page count shows it.)
check "the seed takes three pages of 1,000" \
    bash -c "[[ \$(grep -c '^# pagedresults: .*cookie=' '$scratch/seed.ldif') == 3 ]]"

# The group chain, nested groups and a cycle included, through the in-chain matching rule.
search -H "$TARVELIN_DC_URI" "${admin[@]}" -E pr=1000/noprompt -b "$TARVELIN_DC_BASE" \
    "(&$users(memberOf:1.2.840.113556.1.4.1941:=$TARVELIN_DC_SEED_GROUP))" sAMAccountName
check "in-chain search succeeds" rc_is 0
check "the seed group's nested members are exactly the listed ones" \
    /usr/bin/python3 "$here/ldif_check.py" members "$scratch/out" "$TARVELIN_DC_SEED_GROUP_MEMBERS"

# Refusals a verifying client must see.
search -H "$TARVELIN_DC_URI" -x -b '' -s base dn
check "anonymous root DSE over LDAPS with the fixture's CA" rc_is 0
# Each refusal is the certificate check alone: without it the same connection works.
LDAPTLS_CACERT=$TARVELIN_DC_WRONG_CA search -H "$TARVELIN_DC_URI" -x -b '' -s base dn
check "an unrelated CA is refused" rc_is 255
LDAPTLS_CACERT=$TARVELIN_DC_WRONG_CA LDAPTLS_REQCERT=never search -H "$TARVELIN_DC_URI" -x \
    -b '' -s base dn
check "... and accepted unverified" rc_is 0
search -H "$TARVELIN_DC_WRONG_NAME_URI" -x -b '' -s base dn
check "a host name the certificate does not hold is refused" rc_is 255
LDAPTLS_REQCERT=never search -H "$TARVELIN_DC_WRONG_NAME_URI" -x -b '' -s base dn
check "... and accepted unverified" rc_is 0
search -H "$TARVELIN_DC_LDAP_URI" "${admin[@]}" -b "$TARVELIN_DC_BASE" -s base dn
check "a simple bind without TLS is refused (result 8)" rc_is 8
check "... with Samba's reason" err_has "Transport encryption required"
search -H "$TARVELIN_DC_LDAP_URI" -ZZ "${admin[@]}" -b "$TARVELIN_DC_BASE" -s base dn
check "a simple bind after StartTLS works" rc_is 0

# A seeded user's initial password binds (simple bind by UPN), a wrong one does not.
IFS=$'\t' read -r sam _ pw < <(awk -F'\t' '$3 != "" && $2 ~ /\\,/' "$TARVELIN_DC_USERS_TSV" | head -n 1)
(umask 077 && printf '%s' "$pw" >"$scratch/user.pw" && printf '%s' "x$pw" >"$scratch/wrong.pw")
search -H "$TARVELIN_DC_URI" -x -D "$sam@${TARVELIN_DC_REALM,,}" -y "$scratch/user.pw" \
    -b "$TARVELIN_DC_BASE" -s base dn
check "a seeded user binds with the password from users.tsv" rc_is 0
search -H "$TARVELIN_DC_URI" -x -D "$sam@${TARVELIN_DC_REALM,,}" -y "$scratch/wrong.pw" \
    -b "$TARVELIN_DC_BASE" -s base dn
check "a wrong password is refused (result 49)" rc_is 49

# Kerberos: a ticket from the domain's KDC, then GSSAPI over LDAPS. -N: the service principal
# is ldap/ADDRESS (no reverse lookup); maxssf=0: Samba refuses a SASL layer inside TLS.
# shellcheck disable=SC2016 # $1 and $2 belong to the inner shell
check "kinit with the password on stdin" \
    bash -c 'kinit "$1" <"$2" >/dev/null' kinit "$TARVELIN_DC_ADMIN_UPN" "$TARVELIN_DC_ADMIN_PWFILE"
check "the ticket cache holds the domain's TGT" \
    bash -c "klist | grep -qF 'krbtgt/$TARVELIN_DC_REALM@$TARVELIN_DC_REALM'"
search -H "$TARVELIN_DC_URI" -Q -Y GSSAPI -N -O maxssf=0 -b "$TARVELIN_DC_SEED_OU" -s base dn
check "GSSAPI bind over LDAPS reads the seed OU" rc_is 0
kdestroy >/dev/null 2>&1
search -H "$TARVELIN_DC_URI" -Q -Y GSSAPI -N -O maxssf=0 -b "$TARVELIN_DC_SEED_OU" -s base dn
check "without a ticket GSSAPI fails" bash -c "[[ \$(<'$scratch/rc') != 0 ]]"

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
