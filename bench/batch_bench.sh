#!/usr/bin/env bash
# Times the whole road of tarvelin-batch (import, generation, export) against GNU sort alone
# on the same realistic account files, and reports the ratio and peak memory.
#   bash bench/batch_bench.sh [BUILD_DIR]     (default build/default)
# Lines: mixed TAB and ";", CR LF and LF, some empty lines and lines without separator,
# about 77 bytes per line. Sizes: 10k, 100k and 1M lines.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
batch="$build/bin/tarvelin-batch"
[[ -x "$batch" ]] || { echo "build first: $batch missing" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
printf 'Administrator\r\nGast\r\nkrbtgt\r\n' > "$work/ausnahmen.txt"

make_accounts() { # lines, seed
    awk -v n="$1" -v seed="$2" 'BEGIN {
        srand(seed)
        split("Anna Bernd Claudia Dieter Eva Frank Gabi Hans Ines Jonas Karin Lars Maria Nils Olga Paul", first, " ")
        split("Mueller Schmidt Schneider Fischer Weber Meyer Wagner Becker Schulz Hoffmann Koch Richter", last, " ")
        split("Vertrieb Lager Verwaltung Entwicklung Einkauf Personal", ou, " ")
        for (i = 0; i < n; i++) {
            r = rand()
            f = first[int(rand() * 16) + 1]; l = last[int(rand() * 12) + 1]; o = ou[int(rand() * 6) + 1]
            logon = tolower(substr(f, 1, 1) l) i  # unique, as in a directory
            dn = "CN=" f " " l " " i ",OU=" o ",OU=Benutzer,DC=beispiel,DC=intern"
            if (r < 0.01) line = ""
            else if (r < 0.02) line = dn
            else if (r < 0.55) line = logon "\t" dn
            else line = logon ";" dn
            printf "%s%s", line, (rand() < 0.5 ? "\r\n" : "\n")
        }
    }'
}

peak_kib() { # command...: runs it, prints "seconds peak_kib"
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        cat "$work/err" >&2; return 1; }
    cat "$work/time"
}

printf '%-8s %10s %10s %8s %12s %10s\n' lines bytes sort_s batch_s ratio peak_MiB
for n in 10000 100000 1000000; do
    make_accounts "$n" 42 > "$work/orig.txt"
    bytes=$(stat -c %s "$work/orig.txt")
    best_sort=""; best_batch=""; peak=""
    for run in 1 2 3; do
        read -r s _ < <(LC_ALL=C peak_kib sort -f "$work/orig.txt")
        cp "$work/orig.txt" "$work/konten.txt"
        rm -f "$work/out.vbs" "$work/out.txt"
        read -r b m < <(peak_kib "$batch" --exceptions "$work/ausnahmen.txt" "$work/konten.txt" "$work/out.vbs")
        if [[ -z "$best_sort" ]] || awk "BEGIN{exit !($s < $best_sort)}"; then best_sort=$s; fi
        if [[ -z "$best_batch" ]] || awk "BEGIN{exit !($b < $best_batch)}"; then best_batch=$b; peak=$m; fi
    done
    awk -v n="$n" -v bytes="$bytes" -v s="$best_sort" -v b="$best_batch" -v m="$peak" 'BEGIN {
        ratio = (s > 0) ? b / s : 0
        printf "%-8d %10d %10.2f %8.2f %12.2f %10.1f  (peak %.2fx file size)\n", n, bytes, s, b, ratio, m / 1024, (m * 1024) / bytes
    }'
done
