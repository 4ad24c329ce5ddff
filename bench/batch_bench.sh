#!/usr/bin/env bash
# Times the whole road of tarvelin-batch (import, generation, export) against two yardsticks on
# the same realistic account files, run in turn within one call so that a drift of the machine
# hits all three alike:
#   - `LC_ALL=C sort -f` of the account file to a file,
#   - the disk floor: dd with fsync of as many bytes as the road writes (rewritten account file,
#     script and list), from the page cache.
# It reports the medians, the ratios, the road's peak memory against the account file, and which
# of the libraries of the slips and of the directory a plain road maps (it should map none).
#   bash bench/batch_bench.sh [BUILD_DIR] [RUNS] [SIZES...]
#   (default build/default, 5 runs, sizes 10000 1000000 5000000)
# Lines: mixed TAB and ";", CR LF and LF, some empty lines and lines without separator,
# about 83 bytes per line.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
runs="${2:-5}"
shift $(($# > 2 ? 2 : $#))
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 1000000 5000000)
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

# Runs the command; prints "wall_seconds peak_kib". The wall time is the shell's own clock
# around /usr/bin/time (whose %e counts in hundredths only).
timed() {
    local start end
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        cat "$work/err" >&2; return 1; }
    end=$EPOCHREALTIME
    echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(cat "$work/time")"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

road() {
    cp "$work/orig.txt" "$work/konten.txt"
    rm -f "$work/out.vbs" "$work/out.txt"
    sync -f "$work" # the copy's own writeback is no part of the road
    timed "$batch" --exceptions "$work/ausnahmen.txt" "$work/konten.txt" "$work/out.vbs"
}

# The libraries of the slips and of the directory that a plain road (no --handout, no
# directory) maps, as the dynamic loader reports them.
mapped_libraries() {
    cp "$work/orig.txt" "$work/konten.txt"
    rm -f "$work/out.vbs" "$work/out.txt"
    LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld" "$batch" --exceptions "$work/ausnahmen.txt" \
        "$work/konten.txt" "$work/out.vbs" >/dev/null 2>&1
    cat "$work"/ld.* | grep -oE 'calling init: [^ ]+' | awk '{ print $3 }' |
        grep -oE 'lib(cairo|pango[a-z0-9]*|harfbuzz|fontconfig|ldap|lber|gnutls|X11|xcb)[^/]*\.so' |
        sort -u | tr '\n' ' '
    rm -f "$work"/ld.*
}

# The figures hold for this machine as it is now: its cores and how busy it already is.
echo "cores: $(nproc), load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %11s %11s %8s %8s %8s %10s %8s %9s\n' \
    lines bytes written_MB sort_s dd_s batch_s /sort /dd peak/file
for n in "${sizes[@]}"; do
    make_accounts "$n" 42 > "$work/orig.txt"
    bytes=$(stat -c %s "$work/orig.txt")
    road >/dev/null # warm-up; also gives the bytes the road writes
    cat "$work/konten.txt" "$work/out.vbs" "$work/out.txt" > "$work/floor.src"
    written=$(stat -c %s "$work/floor.src")
    : > "$work/sort.s"; : > "$work/dd.s"; : > "$work/batch.s"; : > "$work/batch.m"
    for ((run = 0; run < runs; run++)); do
        read -r s _ < <(LC_ALL=C timed sort -f -o "$work/sorted.txt" "$work/orig.txt")
        read -r d _ < <(timed dd if="$work/floor.src" of="$work/floor.out" bs=8M conv=fsync)
        rm -f "$work/floor.out"
        read -r b m < <(road)
        echo "$s" >> "$work/sort.s"; echo "$d" >> "$work/dd.s"
        echo "$b" >> "$work/batch.s"; echo "$m" >> "$work/batch.m"
    done
    s=$(median < "$work/sort.s"); d=$(median < "$work/dd.s"); b=$(median < "$work/batch.s")
    m=$(median < "$work/batch.m")
    awk -v n="$n" -v bytes="$bytes" -v w="$written" -v s="$s" -v d="$d" -v b="$b" -v m="$m" 'BEGIN {
        printf "%-8d %11d %11.1f %8.3f %8.3f %8.3f %10.2f %8.2f %9.2f\n",
            n, bytes, w / 1e6, s, d, b, b / s, b / d, (m * 1024) / bytes
    }'
    rm -f "$work/floor.src" "$work/sorted.txt"
done
libs=$(mapped_libraries)
echo "libraries of slips and directory that a plain road maps: ${libs:-none}"
