#!/usr/bin/env bash
# The core floors (marked "core" in cmake/Layers.txt) compile for another platform: every source
# and every header of them, the header on its own, passes a syntax-only compile by mingw-w64,
# whose C library has no iconv, no locale_t and no sys/mman.h. A POSIX call or header that
# slips into the core fails here, not only later in a Windows build.
# Usage: core_syntax_test.sh COMPILER ROOT GENERATED_INCLUDE_DIR LAYERS_FILE
set -euo pipefail
compiler=$1 root=$2 generated=$3 layers=$4

command -v "$compiler" >/dev/null || {
    echo "FAIL: $compiler is not installed (scripts/setup.sh installs g++-mingw-w64-x86-64-posix)" >&2
    exit 1
}
mapfile -t core < <(sed 's/#.*//' "$layers" | awk '$2 == "core" { print $1 }')
((${#core[@]} > 0)) || { echo "FAIL: $layers marks no floor as core" >&2; exit 1; }

files=()
for floor in "${core[@]}"; do
    while IFS= read -r -d '' file; do files+=("$file"); done \
        < <(find "$root/$floor" -type f \( -name '*.cpp' -o -name '*.h' \) -print0)
done
((${#files[@]} > 0)) || { echo "FAIL: no sources in ${core[*]}" >&2; exit 1; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export compiler root generated logs
# A header is compiled as the only include of an empty file, so it must stand on its own.
compile_one() {
    local file=$1 log
    log="$logs/$(echo "$file" | tr / _).log"
    local flags=(-std=c++20 -fsyntax-only -I"$root" -I"$generated")
    if [[ $file == *.h ]]; then
        "$compiler" "${flags[@]}" -include "$file" -x c++ /dev/null >"$log" 2>&1
    else
        "$compiler" "${flags[@]}" "$file" >"$log" 2>&1
    fi || { echo "FAIL: ${file#"$root"/}" >>"$log"; return 0; }
    rm -f "$log"
}
export -f compile_one
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" bash -c 'compile_one "$1"' _

failed=0
for log in "$logs"/*.log; do
    [[ -e $log ]] || continue
    cat "$log" >&2
    failed=$((failed + 1))
done
if ((failed > 0)); then
    echo "$failed of ${#files[@]} core files do not compile with $compiler" >&2
    exit 1
fi
echo "${#files[@]} files of ${core[*]} compile with $compiler"
