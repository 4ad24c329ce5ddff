#!/usr/bin/env bash
# Every option that tarvelin-batch's usage text offers is described in the man page and in the
# README, so neither falls behind the program.
# Usage: options_documented_test.sh TARVELIN_BATCH MAN_PAGE README
set -euo pipefail
batch=$1 man=$2 readme=$3

options=$("$batch" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[[ -n "$options" ]] || { echo "FAIL: the usage text names no option" >&2; exit 1; }

missing=0
while read -r option; do
    # groff writes each hyphen of an option as "\-".
    if ! grep -qF -- "${option//-/\\-}" "$man"; then
        echo "FAIL: $option is missing from the man page $man" >&2
        missing=1
    fi
    if ! grep -qE -- "${option}([^a-z-]|\$)" "$readme"; then
        echo "FAIL: $option is missing from $readme" >&2
        missing=1
    fi
done <<<"$options"
exit "$missing"
