#!/usr/bin/env bash
# A throwaway Samba AD domain controller for the directory tests.
#
#   samba_fixture.sh start STATEDIR   provision, start, wait for LDAPS, seed, write STATEDIR/env
#   samba_fixture.sh stop STATEDIR    stop the server by its PID (TERM, then KILL); idempotent
#
# Everything the domain owns stays in STATEDIR: databases, sockets, PID file, log, keys, the
# Kerberos configuration and ticket cache. STATEDIR/env is shell-sourceable and names it all.
#
# The administrator's password exists only in STATEDIR/admin.pw (0600, with line end) and
# admin.pw.nonl (0600, without, for OpenLDAP's -y which takes the whole file). It reaches
# samba-tool inside a Python process (fixture_tool.py provision), never through a command line,
# since /proc/PID/cmdline is world-readable.
#
# The server certificate names the address (IP SAN) and the DC's host name (DNS SAN); the host
# name does not resolve, so the tests reach the DC by address. For a "wrong host name" test,
# TARVELIN_DC_WRONG_NAME_URI reaches the same server under a name the certificate does not hold.
#
# STATEDIR/env (values single-quoted):
#   TARVELIN_DC_URI  ldaps://ADDR          TARVELIN_DC_LDAP_URI  ldap://ADDR (StartTLS)
#   TARVELIN_DC_WRONG_NAME_URI  ldaps://localhost, or ldaps://ALT (a second served address)
#                                when ADDR is not 127.0.0.1
#   TARVELIN_DC_HOST  the DC's FQDN (DNS SAN; does not resolve)   TARVELIN_DC_ADDR  127.0.0.N
#   TARVELIN_DC_CA, TARVELIN_DC_WRONG_CA  the signing CA and an unrelated one (PEM)
#   TARVELIN_DC_BASE, TARVELIN_DC_REALM (upper case), TARVELIN_DC_DOMAIN (NetBIOS)
#   TARVELIN_DC_ADMIN_UPN, TARVELIN_DC_ADMIN_DN, TARVELIN_DC_ADMIN_PWFILE (first line),
#   TARVELIN_DC_ADMIN_PWFILE_NONL (no line end, for -y)
#   TARVELIN_DC_KRB5_CONFIG  krb5.conf for the domain's KDC on ADDR; its default ccache is in
#                            STATEDIR. GSSAPI over LDAPS needs SASL maxssf=0 and no reverse
#                            lookup (ldapsearch -N -O maxssf=0): the SPN is ldap/ADDR.
#   TARVELIN_DC_USERS_TSV  sAMAccountName TAB DN TAB password (0600; the password is empty
#                          for the disabled accounts that got none)
#   TARVELIN_DC_PID  the samba process
#   TARVELIN_DC_SEED_OU, TARVELIN_DC_SEED_USERS  the seeded tree and its user count
#   TARVELIN_DC_SEED_GROUP  group chain A > B > C > D > B; TARVELIN_DC_SEED_GROUP_MEMBERS its
#                           nested user members (sAMAccountName TAB DN)
# The DNs in the TSV files are the fixture's own escaping; Samba's string form may differ
# (it writes ';' and '=' as \3B and \3D), so compare DNs after undoing escapes.
#
# TARVELIN_DC_SEED_COUNT (default 2500) sets the number of seeded users, TARVELIN_DC_ADDRESSES
# the candidate addresses. Outside STATEDIR only a lock file in ${TMPDIR:-/tmp} is used.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Debian's interpreter: python3-samba is not importable from a pyenv/venv python3 on PATH.
py=/usr/bin/python3
tool=$here/fixture_tool.py

realm=TARVELIN.TEST
domain=TARVELIN
dc_short=tarvdc
dc_host=$dc_short.${realm,,}
base=DC=${realm,,}
base=${base//./,DC=}
seed_users=${TARVELIN_DC_SEED_COUNT:-2500}
marker=.tarvelin-dc-fixture

say() { printf 'samba_fixture: %s\n' "$*" >&2; }
die() {
    say "$*"
    exit 1
}

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

need_tools() {
    local missing=() t
    for t in samba ldapsearch ldapmodify openssl kinit klist; do
        command -v "$t" >/dev/null || missing+=("$t")
    done
    [[ -x $py ]] && "$py" -c 'import samba.netcmd.main' 2>/dev/null || missing+=("python3-samba")
    ((${#missing[@]} == 0)) ||
        die "missing: ${missing[*]} (run scripts/setup.sh; the directory tests need a real Samba AD DC)"
}

# /proc/PID/stat from the field after the command name on (the name may hold spaces and
# parentheses): field 1 is the state, field 20 the start time in clock ticks since boot.
proc_stat() {
    local stat
    { stat=$(<"/proc/$1/stat"); } 2>/dev/null || return 1
    printf '%s\n' "${stat##*) }"
}

start_ticks() { proc_stat "$1" | awk '{print $20}'; }

# The recorded PID, if it still is our samba: same start time as recorded at launch (a PID from
# an old run may have been reused; samba rewrites its command line, so that cannot tell), and
# not a zombie waiting for its parent.
live_pid() {
    local state=$1 pid ticks now_stat
    [[ -f $state/run/samba.pid.fixture ]] || return 1
    read -r pid ticks <"$state/run/samba.pid.fixture" || return 1
    [[ $pid =~ ^[0-9]+$ && -n $ticks ]] || return 1
    now_stat=$(proc_stat "$pid") || return 1
    [[ $(awk '{print $20}' <<<"$now_stat") == "$ticks" ]] || return 1
    [[ $(awk '{print $1}' <<<"$now_stat") != Z ]] || return 1
    printf '%s\n' "$pid"
}

cmd_stop() {
    local state=$1 pid i
    pid=$(live_pid "$state") || {
        say "not running ($state)"
        return 0
    }
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 100; i++)); do
        live_pid "$state" >/dev/null || break
        sleep 0.1
    done
    if live_pid "$state" >/dev/null; then
        say "samba $pid ignored TERM for 10 s, killing it"
        kill -KILL "$pid" 2>/dev/null || true
        for ((i = 0; i < 50; i++)); do
            live_pid "$state" >/dev/null || break
            sleep 0.1
        done
    fi
    live_pid "$state" >/dev/null && die "samba $pid is still running"
    say "stopped samba $pid"
}

# ---------------------------------------------------------------------------------------------

make_authorities() {
    local state=$1 tls=$1/tls
    mkdir -m 0700 "$tls"
    # The fixture's own CA, and an unrelated one that must not be trusted for this server.
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/O=Tarvelin Test/CN=Tarvelin Test CA" \
        -keyout "$tls/ca.key" -out "$state/ca.pem" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        2>/dev/null
    openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/O=Elsewhere/CN=Unrelated Test CA" \
        -keyout "$tls/wrong-ca.key" -out "$state/wrong-ca.pem" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
        2>/dev/null
    openssl req -new -newkey rsa:2048 -nodes -subj "/O=Tarvelin Test/CN=$dc_host" \
        -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
    # Samba refuses a key file that others may read.
    chmod 0600 "$tls"/*.key
}

# The server certificate for ADDR: the address as IP SAN, the DC's names as DNS SANs.
make_server_certificate() {
    local state=$1 addr=$2 tls=$1/tls
    printf '%s\n' "subjectAltName=IP:$addr,DNS:$dc_host,DNS:$dc_short" \
        "basicConstraints=critical,CA:FALSE" \
        "keyUsage=critical,digitalSignature,keyEncipherment" \
        "extendedKeyUsage=serverAuth" >"$tls/server.ext"
    openssl x509 -req -in "$tls/server.csr" -CA "$state/ca.pem" -CAkey "$tls/ca.key" \
        -CAcreateserial -days 30 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null
}

write_krb5_conf() {
    local state=$1 addr=$2
    # No DNS, no reverse lookups: the KDC and the realm of the address are stated here. The
    # default ticket cache lives in STATEDIR, so kinit never touches the caller's own tickets.
    cat >"$state/krb5.conf" <<EOF
[libdefaults]
    default_realm = $realm
    dns_lookup_realm = false
    dns_lookup_kdc = false
    rdns = false
    dns_canonicalize_hostname = false
    default_ccache_name = FILE:$state/krb5cc
    udp_preference_limit = 0

[realms]
    $realm = {
        kdc = $addr
        kpasswd_server = $addr
        admin_server = $addr
    }

[domain_realm]
    $addr = $realm
    $dc_host = $realm
    .${realm,,} = $realm
EOF
}

wait_for_ldaps() {
    local state=$1 addr=$2 i
    for ((i = 0; i < 600; i++)); do
        live_pid "$state" >/dev/null || return 2
        # Verified against the fixture's own CA: a server of another run on this port fails.
        if LDAPTLS_CACERT=$state/ca.pem LDAPTLS_REQCERT=demand \
            ldapsearch -LLL -x -H "ldaps://$addr" -b '' -s base -o nettimeout=2 \
            dnsHostName >/dev/null 2>&1; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Writes STATEDIR/env; values are single-quoted for the shell.
write_env() {
    local state=$1 addr=$2 pid=$3 wrong_name_uri=$4
    q() { printf "%s='%s'\n" "$1" "${2//\'/\'\\\'\'}"; }
    {
        echo "# Written by samba_fixture.sh start; source it."
        q TARVELIN_DC_URI "ldaps://$addr"
        q TARVELIN_DC_LDAP_URI "ldap://$addr"
        q TARVELIN_DC_WRONG_NAME_URI "$wrong_name_uri"
        q TARVELIN_DC_HOST "$dc_host"
        q TARVELIN_DC_ADDR "$addr"
        q TARVELIN_DC_CA "$state/ca.pem"
        q TARVELIN_DC_WRONG_CA "$state/wrong-ca.pem"
        q TARVELIN_DC_BASE "$base"
        q TARVELIN_DC_REALM "$realm"
        q TARVELIN_DC_DOMAIN "$domain"
        q TARVELIN_DC_ADMIN_UPN "Administrator@$realm"
        q TARVELIN_DC_ADMIN_DN "CN=Administrator,CN=Users,$base"
        q TARVELIN_DC_ADMIN_PWFILE "$state/admin.pw"
        q TARVELIN_DC_ADMIN_PWFILE_NONL "$state/admin.pw.nonl"
        q TARVELIN_DC_KRB5_CONFIG "$state/krb5.conf"
        q TARVELIN_DC_USERS_TSV "$state/users.tsv"
        q TARVELIN_DC_PID "$pid"
        cat "$state/seed.env"
    } >"$state/env.new"
    mv "$state/env.new" "$state/env"
}

# Chooses a free loopback address, writes what depends on it, starts samba there and waits for
# LDAPS. Runs under a lock shared by every fixture on this machine, so that two test runs
# starting at once do not both pick 127.0.0.1; a port taken by anything else still makes samba
# exit, and then the next address is tried.
start_server() {
    local state=$1 addr alt pid rc a
    # TARVELIN_DC_ADDRESSES narrows the choice, e.g. to try the fallback path on purpose.
    local candidates
    read -r -a candidates <<<"${TARVELIN_DC_ADDRESSES:-127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 127.0.0.6 127.0.0.7 127.0.0.8}"
    exec {lock}>"${TMPDIR:-/tmp}/tarvelin-dc-fixture.lock"
    flock -w 120 "$lock" || die "another fixture holds ${TMPDIR:-/tmp}/tarvelin-dc-fixture.lock"
    while :; do
        addr=$("$py" "$tool" freeaddr "${candidates[@]}") ||
            die "the LDAP/Kerberos ports are taken on every address tried (${candidates[*]})"
        # Off 127.0.0.1, "localhost" no longer reaches the server under a name its certificate
        # lacks; a second address, served too but not in the certificate, does instead.
        alt=
        if [[ $addr != 127.0.0.1 ]]; then
            local others=()
            for a in "${candidates[@]}"; do [[ $a == "$addr" ]] || others+=("$a"); done
            alt=$("$py" "$tool" freeaddr "${others[@]}") ||
                die "no second free address for the host name test among ${others[*]}"
        fi
        make_server_certificate "$state" "$addr"
        write_krb5_conf "$state" "$addr"
        sed -i -e '/^\tinterfaces = /d' \
            -e "/^\[global\]/a\\\tinterfaces = $addr/8${alt:+ $alt/8}" "$state/dc/etc/smb.conf"
        # Foreground, not interactive: -i ends the server as soon as stdin closes. Its output
        # goes to a file so that no test runner waits on a pipe the server keeps open.
        samba -F -M single --debug-stdout -s "$state/dc/etc/smb.conf" \
            </dev/null >>"$state/samba.log" 2>&1 {lock}>&- &
        pid=$!
        printf '%s %s\n' "$pid" "$(start_ticks "$pid")" >"$state/run/samba.pid.fixture"
        rc=0
        wait_for_ldaps "$state" "$addr" || rc=$?
        ((rc == 0)) && break
        tail -n 30 "$state/samba.log" >&2
        cmd_stop "$state" || true
        ((rc == 2)) || die "LDAPS on $addr did not answer within 60 s (log: $state/samba.log)"
        say "samba exited during start on $addr, trying the next address"
        local rest=()
        for a in "${candidates[@]}"; do [[ $a == "$addr" || $a == "$alt" ]] || rest+=("$a"); done
        candidates=("${rest[@]}")
        ((${#candidates[@]} > 0)) || die "samba exited during start on every address (log: $state/samba.log)"
    done
    exec {lock}>&-
    printf '%s %s\n' "$addr" "$alt"
}

cmd_start() {
    local state=$1 t0 t1 t2 t3 addr alt pid wrong_name_uri
    need_tools
    mkdir -p "$state"
    state=$(cd "$state" && pwd)
    # A run that was interrupted before directory_stop leaves its server behind.
    if pid=$(live_pid "$state"); then
        say "stopping the fixture an earlier run left in $state (PID $pid)"
        cmd_stop "$state"
    fi
    # Wipe only what this script made: an empty folder or one carrying the marker.
    if [[ -n $(ls -A "$state") ]]; then
        [[ -f $state/$marker ]] || die "$state is not empty and not a fixture folder; refusing to wipe it"
        find "$state" -mindepth 1 -delete
    fi
    touch "$state/$marker"
    chmod 0700 "$state"
    mkdir -m 0700 "$state/run"

    t0=$(now)
    "$py" "$tool" password "$state/admin.pw"
    : >"$state/provision.conf" # empty: else provision copies the system smb.conf
    make_authorities "$state"
    local opts=(
        "bind interfaces only=yes"
        "server services=ldap kdc"
        "old password allowed period=0"
        # GSSAPI over TLS without a SASL security layer, as Windows DCs take it; the default
        # ("yes") refuses both that and sign/seal inside TLS, so no Kerberos bind over LDAPS
        # would work at all. A simple bind without TLS stays refused.
        "ldap server require strong auth=allow_sasl_over_tls"
        "tls enabled=yes"
        "tls keyfile=$state/tls/server.key"
        "tls certfile=$state/tls/server.pem"
        "tls cafile=$state/ca.pem"
        "pid directory=$state/run"
        "ncalrpc dir=$state/run/ncalrpc"
        "winbindd socket directory=$state/run/winbindd"
        "ntp signd socket directory=$state/run/ntp_signd"
        "log file=$state/samba.log"
        # A throwaway domain: no fsync on every ldb commit.
        "ldb:nosync=true"
    )
    local provision_args=(-s "$state/provision.conf" --targetdir="$state/dc" --realm="$realm"
        --domain="$domain" --host-name="$dc_short" --server-role=dc --dns-backend=NONE)
    local o
    for o in "${opts[@]}"; do provision_args+=(--option="$o"); done
    if ! "$py" "$tool" provision "$state/admin.pw" "${provision_args[@]}" >"$state/provision.log" 2>&1; then
        tail -n 20 "$state/provision.log" >&2
        die "provision failed (log: $state/provision.log)"
    fi
    t1=$(now)

    "$py" "$tool" seed "$state" "$base" "$realm" "$seed_users"
    # The SPNs a Kerberos client asks for when it reaches the DC by address (no reverse DNS);
    # the address is chosen only at start, so every candidate gets one.
    {
        printf 'dn: CN=%s,OU=Domain Controllers,%s\nchangetype: modify\nadd: servicePrincipalName\n' \
            "${dc_short^^}" "$base"
        for ((o = 1; o <= 8; o++)); do printf 'servicePrincipalName: ldap/127.0.0.%d\n' "$o"; done
        printf -- '-\n\n'
    } >>"$state/seed.ldif"
    if ! "$py" "$tool" load "$state/dc/etc/smb.conf" "$state/seed.ldif" >"$state/seed.log" 2>&1; then
        tail -n 20 "$state/seed.log" >&2
        die "seeding failed (log: $state/seed.log)"
    fi
    # The passwords stay in users.tsv only.
    rm -f "$state/seed.ldif"
    t2=$(now)

    read -r addr alt < <(start_server "$state")
    [[ -n $addr ]] || die "samba did not start"
    read -r pid _ <"$state/run/samba.pid.fixture"
    t3=$(now)

    wrong_name_uri=ldaps://${alt:-localhost}
    write_env "$state" "$addr" "$pid" "$wrong_name_uri"
    {
        echo "provision $(elapsed "$t0" "$t1") s"
        echo "seed ($seed_users users) $(elapsed "$t1" "$t2") s"
        echo "start until LDAPS answers $(elapsed "$t2" "$t3") s"
        echo "start total $(elapsed "$t0" "$t3") s"
    } | tee "$state/timings" >&2
    say "samba $pid serves $realm on $addr (env: $state/env)"
}

case ${1:-} in
start | stop)
    [[ $# -eq 2 && -n $2 ]] || die "usage: $0 start|stop STATEDIR"
    "cmd_$1" "$2"
    ;;
*) die "usage: $0 start|stop STATEDIR" ;;
esac
