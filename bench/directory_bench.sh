#!/usr/bin/env bash
# Reading 10,000 users from the test directory: tarvelin-batch --from-directory (search, account
# file, import) against ldapsearch -E pr=1000/noprompt for the same base, filter and attribute,
# alternately in one run (goal: tarvelin-batch is not slower).
#   bash bench/directory_bench.sh STATEDIR [BUILD_DIR] [ROUNDS]
# STATEDIR is a running fixture (tests/directory/samba_fixture.sh start STATEDIR). Users up to
# 10,000 under OU=Tarvelin Seed are added once, as OU=Bench beneath it (kept for later runs).
set -euo pipefail
cd "$(dirname "$0")/.."
state=$1
build=${2:-build/default}
rounds=${3:-5}
batch=$build/bin/tarvelin-batch
[[ -x $batch ]] || { echo "build first: $batch missing" >&2; exit 1; }
# shellcheck disable=SC1091
. "$state/env"
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-dirbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
install -m 600 "$TARVELIN_DC_ADMIN_PWFILE" "$work/pw"
target=10000
filter='(&(objectCategory=person)(objectClass=user))'
export LDAPTLS_CACERT=$TARVELIN_DC_CA

ldap_search() {
    ldapsearch -LLL -o ldif-wrap=no -E pr=1000/noprompt -H "$TARVELIN_DC_URI" -x \
        -D "$TARVELIN_DC_ADMIN_DN" -y "$TARVELIN_DC_ADMIN_PWFILE_NONL" "$@"
}

have=$(ldap_search -b "$TARVELIN_DC_SEED_OU" "$filter" 1.1 | grep -c '^dn' || true)
if ((have < target)); then
    echo "adding $((target - have)) users under OU=Bench (once)" >&2
    {
        printf 'dn: OU=Bench,%s\nobjectClass: organizationalUnit\n\n' "$TARVELIN_DC_SEED_OU"
        for ((i = 0; i < target - have; i++)); do
            printf 'dn: CN=Bench Nutzer %d,OU=Bench,%s\nobjectClass: user\nsAMAccountName: bench%d\ndisplayName: Bench Nutzer %d\n\n' \
                "$i" "$TARVELIN_DC_SEED_OU" "$i" "$i"
        done
    } >"$work/add.ldif"
    ldapadd -c -H "$TARVELIN_DC_URI" -x -D "$TARVELIN_DC_ADMIN_DN" \
        -y "$TARVELIN_DC_ADMIN_PWFILE_NONL" -f "$work/add.ldif" >/dev/null 2>"$work/add.err" || true
fi

now() { date +%s.%N; }
t_ours=()
t_theirs=()
for ((r = 0; r < rounds; r++)); do
    rm -f "$work/k.txt"
    a=$(now)
    "$batch" --from-directory "$TARVELIN_DC_URI" --base "$TARVELIN_DC_SEED_OU" \
        --bind "$TARVELIN_DC_ADMIN_UPN" --password-file "$work/pw" --ca-file "$TARVELIN_DC_CA" \
        "$work/k.txt" >"$work/list"
    b=$(now)
    ldap_search -b "$TARVELIN_DC_SEED_OU" "$filter" sAMAccountName >"$work/ldif"
    c=$(now)
    t_ours+=("$(awk -v a="$a" -v b="$b" 'BEGIN { print b - a }')")
    t_theirs+=("$(awk -v a="$b" -v b="$c" 'BEGIN { print b - a }')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
users=$(tr -d '\r' <"$work/k.txt" | grep -c . || true)
entries=$(grep -c '^dn' "$work/ldif" || true)
mo=$(median "${t_ours[@]}")
mt=$(median "${t_theirs[@]}")
printf 'users read: tarvelin-batch %d, ldapsearch %d\n' "$users" "$entries"
printf 'tarvelin-batch --from-directory: median %.3f s  (%s)\n' "$mo" "${t_ours[*]}"
printf 'ldapsearch -E pr=1000/noprompt:  median %.3f s  (%s)\n' "$mt" "${t_theirs[*]}"
awk -v o="$mo" -v t="$mt" 'BEGIN { printf "ratio tarvelin/ldapsearch: %.2f (goal <= 1)\n", o / t }'
