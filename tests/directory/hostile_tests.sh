#!/usr/bin/env bash
# tarvelin-batch against the tests' own hostile LDAP server (hostile_ldap.py), no Samba needed:
# hostile_tests.sh CASE BATCH
#   hostname    a certificate of the trusted CA for another host, whatever libldap's settings
#               say (LDAPTLS_REQSAN, ~/.ldaprc, ./ldaprc, LDAPRC, LDAPCONF): refused, no bind
#   oldtls      a server that offers only TLS 1.0 or 1.1: refused, no bind
#   trust       the CA of LDAPTLS_CACERT alone is trusted; REQCERT never does not loosen it
#   paging      a repeated cookie or a page with nothing new ends the read quickly, no file
#   references  continuation references and a referral are counted and reported
#   cafile      a CA file that is missing, unreadable or no certificate, from each place one
#               is named: its own message naming it, no connection; one that does not lead to
#               the server's certificate: the trust failure, naming it and no option
#   answers     the directory's refusals of a password, each with its German reason before
#               the directory's own text
#   modules     a read and a run that sets the passwords map the directory's module and its
#               libraries (libldap, lber, GnuTLS), never the slips', and work
set -euo pipefail

case_name=$1
batch=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-hostile-XXXXXX")
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The tests' CA, an unrelated one, and server certificates: matching (address and name),
# another host with a SAN, another host with only a CN, and a CN for the host beside a SAN
# that names another (the CN must not count then).
pki=$work/pki
mkdir -p "$pki"
ca() {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$2" \
        -keyout "$pki/$1.key" -out "$pki/$1.pem" 2>/dev/null
}
server_cert() {
    local name=$1 cn=$2 san=$3
    openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$cn" -keyout "$pki/$name.key" \
        -out "$pki/$name.csr" 2>/dev/null
    local ext=()
    if [[ -n $san ]]; then
        printf 'subjectAltName=%s\n' "$san" >"$pki/$name.ext"
        ext=(-extfile "$pki/$name.ext")
    fi
    openssl x509 -req -in "$pki/$name.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" \
        -CAcreateserial -days 2 "${ext[@]}" -out "$pki/$name.pem" 2>/dev/null
}
ca ca "Hostile Test CA"
ca other "Unrelated Test CA"
server_cert good localhost "IP:127.0.0.1,DNS:localhost"
server_cert wrong_san other.example "DNS:other.example"
server_cert wrong_cn other.example ""
server_cert san_beats_cn localhost "DNS:other.example"

install -m 600 /dev/null "$work/pw"
printf 'Geheim-1\n' >"$work/pw"
printf 'user0\tCN=User 0,OU=Hostile,DC=hostile,DC=test\r\n' >"$work/apply-konten.txt"

# start_server CERT MODE [ARGS...]: the server in the background; sets port.
start_server() {
    local cert=$1 mode=$2
    shift 2
    rm -f "$work/port" "$work/record"
    touch "$work/record"
    /usr/bin/python3 -W ignore::DeprecationWarning "$here/hostile_ldap.py" --mode "$mode" \
        --cert "$pki/$cert.pem" --key "$pki/$cert.key" --port-file "$work/port" \
        --record "$work/record" --timeout 60 "$@" &
    server_pid=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -s $work/port ]] && break
        sleep 0.05
    done
    [[ -s $work/port ]] || { fail "server did not start"; return 1; }
    port=$(cat "$work/port")
}
stop_server() {
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
}

# A case whose files must bind by their permissions runs tarvelin-batch through this prefix
# (root reads every file).
as_user=()

# run_batch HOW URI [ENV...] -- [OPTIONS...]: tarvelin-batch in $work/run (HOME $work/home),
# reading (from) or setting (apply); sets rc and the output files.
run_batch() {
    local how=$1 uri=$2
    shift 2
    local envs=()
    while [[ $1 != -- ]]; do
        envs+=("$1")
        shift
    done
    shift
    rm -rf "$work/run"
    mkdir -p "$work/run" "$work/home"
    cp "$work/apply-konten.txt" "$work/run/apply-konten.txt"
    ((${#as_user[@]} == 0)) || chown -R nobody:nogroup "$work/run" "$work/home"
    local args
    if [[ $how == from ]]; then
        args=(--from-directory "$uri" --base "DC=hostile,DC=test" --bind admin@HOSTILE.TEST
            --password-file "$work/pw" "$@" "$work/run/konten.txt")
    else
        args=(--apply "$uri" --bind admin@HOSTILE.TEST --password-file "$work/pw" "$@"
            "$work/run/apply-konten.txt" "$work/run/liste.txt")
    fi
    rc=0
    (cd "$work/run" && "${as_user[@]}" env HOME="$work/home" LDAPCONF=/dev/null "${envs[@]}" \
        timeout 30 "$batch" "${args[@]}" >"$work/out" 2>"$work/err") || rc=$?
}

uri_of() { # MODE HOST
    if [[ $1 == ldaps ]]; then echo "ldaps://$2:$port"; else echo "ldap://$2:$port"; fi
}

# refused WHAT TEXT: exit 1, TEXT in the message, no bind at the server, no file written.
refused() {
    local what=$1 text=$2
    local ok=1
    [[ $rc == 1 ]] || { fail "$what: exit $rc, not 1"; ok=0; }
    grep -qF -- "$text" "$work/err" || {
        fail "$what: no \"$text\" in: $(cat "$work/err")"
        ok=0
    }
    if grep -qx bind "$work/record"; then
        fail "$what: the server received a bind"
        ok=0
    fi
    if [[ -e $work/run/konten.txt || -e $work/run/liste.txt || -e $work/run/liste.txt.journal ]]; then
        fail "$what: a file was written"
        ok=0
    fi
    ((ok)) && echo "ok: $what"
    return 0
}

# read_through WHAT: the read went through, bound and wrote the server's four accounts.
read_through() {
    if [[ $rc == 0 ]] && grep -qx bind "$work/record" &&
        [[ $(tr -d '\r' <"$work/run/konten.txt" | wc -l) == 4 ]]; then
        echo "ok: $1"
    else
        fail "$1: exit $rc, $(cat "$work/err")"
    fi
}

case_hostname() {
    # Every way libldap's configuration can say TLS_REQSAN never (and REQCERT allow).
    local loose=$'TLS_REQSAN never\nTLS_REQCERT allow\n'
    local settings=(env home ldaprc ldapconf)
    local how mode setting cert host envs
    for cert in wrong_san wrong_cn; do
        for how in from apply; do
            for mode in ldaps starttls; do
                for setting in "${settings[@]}"; do
                    start_server "$cert" "$mode"
                    rm -rf "$work/home" "$work/conf"
                    mkdir -p "$work/home" "$work/conf"
                    envs=()
                    case $setting in
                    env) envs=(LDAPTLS_REQSAN=never LDAPTLS_REQCERT=allow) ;;
                    home) printf '%s' "$loose" >"$work/home/.ldaprc" ;;
                    ldaprc) printf '%s' "$loose" >"$work/conf/loose.rc"
                        envs=(LDAPRC="$work/conf/loose.rc") ;;
                    ldapconf) printf '%s' "$loose" >"$work/conf/ldap.conf"
                        envs=(LDAPCONF="$work/conf/ldap.conf") ;;
                    esac
                    run_batch "$how" "$(uri_of "$mode" 127.0.0.1)" "${envs[@]}" -- \
                        --ca-file "$pki/ca.pem"
                    refused "$cert $how $mode $setting" \
                        "nennt nicht den Rechner 127.0.0.1 der Adresse"
                    stop_server
                done
            done
        done
    done
    # ./ldaprc, in the working folder of the run.
    for how in from apply; do
        for mode in ldaps starttls; do
            start_server wrong_san "$mode"
            rm -rf "$work/cwdrun" "$work/home"
            mkdir -p "$work/cwdrun" "$work/home"
            printf '%s' "$loose" >"$work/cwdrun/ldaprc"
            cp "$work/apply-konten.txt" "$work/cwdrun/"
            local args=(--bind admin@HOSTILE.TEST --password-file "$work/pw"
                --ca-file "$pki/ca.pem")
            if [[ $how == from ]]; then
                args=(--from-directory "$(uri_of "$mode" 127.0.0.1)" --base DC=hostile,DC=test
                    "${args[@]}" konten.txt)
            else
                args=(--apply "$(uri_of "$mode" 127.0.0.1)" "${args[@]}" apply-konten.txt
                    liste.txt)
            fi
            rc=0
            (cd "$work/cwdrun" && env HOME="$work/home" LDAPCONF=/dev/null \
                timeout 30 "$batch" "${args[@]}" >"$work/out" 2>"$work/err") || rc=$?
            [[ -e $work/cwdrun/konten.txt || -e $work/cwdrun/liste.txt ]] &&
                fail "./ldaprc $how $mode: a file was written"
            rm -rf "$work/run"
            refused "wrong_san $how $mode ./ldaprc" "nennt nicht den Rechner 127.0.0.1 der Adresse"
            stop_server
        done
    done
    # A SAN that names another host: the common name, though it names the host, does not count.
    start_server san_beats_cn ldaps
    run_batch from "ldaps://localhost:$port" LDAPTLS_REQSAN=never -- --ca-file "$pki/ca.pem"
    refused "CN localhost beside SAN other.example" "nennt nicht den Rechner localhost der Adresse"
    stop_server
    # The matching certificate goes through, by address (IP SAN) and over both ways.
    for mode in ldaps starttls; do
        start_server good "$mode"
        run_batch from "$(uri_of "$mode" 127.0.0.1)" -- --ca-file "$pki/ca.pem"
        read_through "matching certificate over $mode"
        stop_server
    done
}

case_oldtls() {
    local version mode how
    for version in 1.0 1.1; do
        for mode in ldaps starttls; do
            for how in from apply; do
                start_server good "$mode" --max-tls "$version"
                # A cipher-suite string in the configuration does not reopen the old versions.
                run_batch "$how" "$(uri_of "$mode" 127.0.0.1)" \
                    LDAPTLS_CIPHER_SUITE=NORMAL:+VERS-TLS1.0:+VERS-TLS1.1 -- \
                    --ca-file "$pki/ca.pem"
                refused "TLS $version $mode $how" "verlangt ist mindestens TLS 1.2"
                stop_server
            done
        done
    done
}

case_trust() {
    local mode
    for mode in ldaps starttls; do
        start_server good "$mode"
        run_batch from "$(uri_of "$mode" 127.0.0.1)" LDAPTLS_CACERT="$pki/ca.pem" --
        read_through "LDAPTLS_CACERT alone over $mode"
        stop_server
        # ldap.conf's TLS_CACERT, through LDAPCONF, counts the same way.
        printf 'TLS_CACERT %s\n' "$pki/ca.pem" >"$work/ca.conf"
        start_server good "$mode"
        run_batch from "$(uri_of "$mode" 127.0.0.1)" LDAPCONF="$work/ca.conf" --
        read_through "TLS_CACERT of LDAPCONF over $mode"
        stop_server
        local loosen
        for loosen in never allow try; do
            start_server good "$mode"
            run_batch from "$(uri_of "$mode" 127.0.0.1)" LDAPTLS_CACERT="$pki/other.pem" \
                LDAPTLS_REQCERT=$loosen --
            refused "untrusted CA with LDAPTLS_REQCERT=$loosen over $mode" "wird nicht vertraut"
            stop_server
        done
    done
}

case_paging() {
    local paging text
    for paging in repeat stale; do
        text="eine frühere Seite noch einmal (gleiches Cookie)"
        [[ $paging == stale ]] && text="eine Seite ohne neuen Eintrag"
        start_server good ldaps --paging "$paging"
        local started=$SECONDS
        run_batch from "ldaps://127.0.0.1:$port" -- --ca-file "$pki/ca.pem"
        local searches
        searches=$(grep -c '^search' "$work/record" || true)
        # A bind is expected here: the connection is good, the paging is not.
        sed -i '/^bind$/d' "$work/record"
        refused "paging $paging" "$text"
        ((searches == 2)) || fail "paging $paging: $searches searches, not 2"
        ((SECONDS - started < 15)) || fail "paging $paging: took $((SECONDS - started)) s"
        stop_server
    done
}

case_references() {
    start_server good ldaps --references 3
    run_batch from "ldaps://127.0.0.1:$port" -- --ca-file "$pki/ca.pem"
    if [[ $rc == 0 ]] &&
        grep -qxF "3 Verweise des Verzeichnisses (Referrals) nicht verfolgt; Konten dort wurden nicht gelesen" "$work/err" &&
        [[ $(tr -d '\r' <"$work/run/konten.txt" | wc -l) == 4 ]]; then
        echo "ok: 3 continuation references counted"
    else
        fail "references: exit $rc, $(cat "$work/err")"
    fi
    stop_server
    start_server good starttls --referral
    run_batch from "ldap://127.0.0.1:$port" -- --ca-file "$pki/ca.pem"
    if [[ $rc == 0 ]] &&
        grep -qxF "1 Verweis des Verzeichnisses (Referral) nicht verfolgt; Konten dort wurden nicht gelesen" "$work/err" &&
        [[ ! -s $work/run/konten.txt ]]; then
        echo "ok: a referral counted"
    else
        fail "referral: exit $rc, $(cat "$work/err")"
    fi
    stop_server
}

case_cafile() {
    # As a user whom permissions bind; the files are reached through folders that user may
    # enter, so that only the file's own mode refuses.
    if ((EUID == 0)); then
        as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
        chmod 711 "$work"
        chown nobody:nogroup "$work/pw"
        # The program may lie below a folder only its owner enters (a clone in a private
        # temporary folder): a copy in a folder the user may enter runs in its place, with
        # the exceptions file and the modules it finds beside itself.
        original_batch=$batch
        mkdir -m 755 "$work/prog"
        install -m 755 "$batch" "$work/prog/"
        install -m 644 "$(dirname "$batch")/ausnahmen.txt" "$work/prog/"
        install -m 755 -d "$work/prog/modules"
        install -m 644 "$(dirname "$batch")"/modules/*.so "$work/prog/modules/"
        batch=$work/prog/$(basename "$batch")
    fi
    local cas=$work/cas
    mkdir -m 755 "$cas" "$cas/ordner"
    install -m 644 "$pki/ca.pem" "$cas/unlesbar.pem"
    chmod 000 "$cas/unlesbar.pem"
    : >"$cas/leer.pem"
    printf 'Das ist kein Zertifikat.\n' >"$cas/text.pem"
    install -m 644 "$pki/ca.key" "$cas/schluessel.pem"
    openssl x509 -in "$pki/ca.pem" -outform DER -out "$cas/der.cer"
    install -m 644 "$pki/ca.pem" "$cas/gut.pem"
    install -m 644 "$pki/other.pem" "$cas/fremd.pem"
    mkfifo -m 644 "$cas/fifo"
    local no_pem="enthält kein Zertifikat im PEM-Format (-----BEGIN CERTIFICATE-----)"
    local -a problems=(
        "fehlt.pem|gibt es nicht"
        "unlesbar.pem|darf nicht gelesen werden (keine Berechtigung)"
        "ordner|ist ein Ordner, keine Datei"
        "fifo|ist keine gewöhnliche Datei"
        "leer.pem|ist leer"
        "text.pem|$no_pem"
        "schluessel.pem|$no_pem"
        "der.cer|$no_pem"
    )
    local configured=" der LDAP-Konfiguration (TLS_CACERT oder LDAPTLS_CACERT)"
    local row file reason source how path named
    for row in "${problems[@]}"; do
        IFS='|' read -r file reason <<<"$row"
        path=$cas/$file
        start_server good ldaps
        for source in given env conf; do
            for how in from apply; do
                : >"$work/record"
                named=$configured
                case $source in
                given) named= ; run_batch "$how" "ldaps://127.0.0.1:$port" -- --ca-file "$path" ;;
                env) run_batch "$how" "ldaps://127.0.0.1:$port" LDAPTLS_CACERT="$path" -- ;;
                conf) printf 'TLS_CACERT %s\n' "$path" >"$cas/ldap.conf"
                    run_batch "$how" "ldaps://127.0.0.1:$port" LDAPCONF="$cas/ldap.conf" -- ;;
                esac
                refused "CA file $file by $source, $how" \
                    "Die CA-Datei $path$named $reason; es wird keine Verbindung aufgebaut"
                grep -qx connect "$work/record" && fail "CA file $file by $source, $how: connected"
            done
        done
        stop_server
    done
    start_server good ldaps
    # --ca-file takes the place of the configuration's CA file, however broken that one is.
    run_batch from "ldaps://127.0.0.1:$port" LDAPTLS_CACERT="$cas/fehlt.pem" -- \
        --ca-file "$cas/gut.pem"
    read_through "--ca-file in place of a missing LDAPTLS_CACERT"
    # A CA that did not issue the server's certificate stays a trust failure: the file is
    # named, and so is its place, but no option.
    for source in given env; do
        for how in from apply; do
            : >"$work/record"
            named=$configured
            if [[ $source == given ]]; then
                named=
                run_batch "$how" "ldaps://127.0.0.1:$port" -- --ca-file "$cas/fremd.pem"
            else
                run_batch "$how" "ldaps://127.0.0.1:$port" LDAPTLS_CACERT="$cas/fremd.pem" --
            fi
            refused "foreign CA by $source, $how" \
                "wird nicht vertraut: die CA-Datei $cas/fremd.pem$named führt nicht zu ihm; die CA-Datei der CA angeben, die es ausgestellt hat"
            grep -qF -- "--ca-file" "$work/err" && fail "foreign CA by $source, $how: names an option"
        done
    done
    stop_server
    as_user=()
    batch=${original_batch:-$batch}
}

case_answers() {
    # result code | diagnostic (\n a line break) | the German reason before it
    local -a rows=(
        "32|0000208D: NameErr: DSID-03100241, problem 2001 (NO_OBJECT), data 0|Das Konto gibt es im Verzeichnis nicht (No such object: 0000208D: NameErr: DSID-03100241, problem 2001 (NO_OBJECT), data 0)"
        "50|00002098: SecErr: DSID-03150F94, problem 4003 (INSUFF_ACCESS_RIGHTS), data 0|Keine Berechtigung, das Passwort dieses Kontos zu setzen (Insufficient access: 00002098: SecErr"
        "19|0000052D: Constraint violation - check_password_restrictions: the password is too short.|Das Passwort verletzt die Passwortrichtlinie des Verzeichnisses (Länge, Komplexität oder frühere Passwörter) (Constraint violation: 0000052D: Constraint violation"
        "53|0000052D: SvcErr: DSID-031A12D2, problem 5003 (WILL_NOT_PERFORM), data 0|Das Passwort verletzt die Passwortrichtlinie des Verzeichnisses (Länge, Komplexität oder frühere Passwörter) (Server is unwilling to perform: 0000052D: SvcErr"
        "19|000020B5: AtrErr: DSID-03152B5B, #1:\n\t0: 000020B5: DSID-03152B5B, problem 1005 (CONSTRAINT_ATT_TYPE)|Das Verzeichnis lässt die Änderung nicht zu (Einschränkung verletzt) (Constraint violation: 000020B5: AtrErr: DSID-03152B5B, #1:  0: 000020B5: DSID-03152B5B, problem 1005 (CONSTRAINT_ATT_TYPE))"
        "53|00002035: SvcErr: DSID-03190F80, problem 5003 (WILL_NOT_PERFORM), data 0|Das Verzeichnis führt die Änderung nicht aus (Server is unwilling to perform: 00002035"
        "34|00002081: NameErr: DSID-03050F42, problem 2003 (BAD_ATT_SYNTAX)|Der DN des Kontos ist ungültig (Invalid DN syntax: 00002081"
        "80||Vom Verzeichnis abgelehnt (Other (e.g., implementation specific) error)"
    )
    local row code diagnostic said
    for row in "${rows[@]}"; do
        IFS='|' read -r code diagnostic said <<<"$row"
        start_server good ldaps --modify-result "$code" --modify-diagnostic "$diagnostic"
        run_batch apply "ldaps://127.0.0.1:$port" -- --ca-file "$pki/ca.pem"
        if [[ $rc == 1 ]] && grep -qx modify "$work/record" &&
            grep -qF -- "user0 (CN=User 0,OU=Hostile,DC=hostile,DC=test): $said" "$work/err" &&
            grep -qx "0 von 1 Konten geändert" "$work/out"; then
            echo "ok: result $code: $said"
        else
            fail "result $code: exit $rc, wanted \"$said\" in: $(cat "$work/err")"
        fi
        stop_server
    done
}

case_modules() {
    start_server good ldaps
    local how mapped lib
    for how in from apply; do
        rm -rf "$work/ld"
        mkdir -p "$work/ld"
        run_batch "$how" "ldaps://127.0.0.1:$port" LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld/trace" \
            -- --ca-file "$pki/ca.pem"
        if [[ $how == from ]]; then
            read_through "read with the directory's module"
        elif [[ $rc == 0 ]] && grep -qx modify "$work/record" &&
            grep -qx "1 von 1 Konten geändert" "$work/out"; then
            echo "ok: passwords set with the directory's module"
        else
            fail "apply with the directory's module: exit $rc, $(cat "$work/err")"
        fi
        # Every library the dynamic loader initialised, by file name (timeout's among them).
        mapped=$(cat "$work"/ld/trace.* | grep -oE 'calling init: [^ ]+' | awk '{ print $3 }' |
            sed 's|.*/||' | sort -u)
        for lib in '^libtarvelin-ldap\.so$' '^libldap' '^liblber' '^libgnutls'; do
            grep -qE -- "$lib" <<<"$mapped" ||
                fail "$how: nothing matching $lib mapped: $(tr '\n' ' ' <<<"$mapped")"
        done
        if grep -qE 'libtarvelin-slips|libcairo|libpango|libharfbuzz|libfontconfig' <<<"$mapped"; then
            fail "$how: maps the slips' libraries: $(tr '\n' ' ' <<<"$mapped")"
        fi
    done
    stop_server
}

"case_$case_name"
if ((failures > 0)); then
    echo "$case_name: $failures failure(s)" >&2
    exit 1
fi
echo "$case_name: all passed"
