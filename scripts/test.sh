#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build with the script engines (Wine,
# tree-sitter) and the test directory (Samba AD DC), the whole suite but those two again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets (clang, libFuzzer) for
# a bounded time each from their seed corpora. clang-tidy checks the sources of the normal build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
# Everything a test needs was installed above: a test that still misses a part fails, it is not
# skipped.
export CI="${CI:-1}"
# Each phase reports its wall time, so a slower CI run shows where the time went.
phase() {
    local start=$SECONDS
    "$@"
    echo "test.sh: $* took $((SECONDS - start)) s" >&2
}

phase bash scripts/build.sh default
# clang-tidy only reads the sources and the compile commands. It runs beside the normal tests at
# the lowest priority, in the cycles they leave: their longest chain, the directory's, mostly
# waits on the domain controller. Its findings are printed once it is done.
tidy_log=$(mktemp)
tidy_start=$SECONDS
nice -n 19 bash scripts/tidy.sh build/default >"$tidy_log" 2>&1 &
tidy_pid=$!
trap 'kill "$tidy_pid" 2>/dev/null || true; rm -f "$tidy_log"' EXIT
phase ctest --preset default -j "$(nproc)"
tidy_status=0
wait "$tidy_pid" || tidy_status=$?
trap - EXIT
cat "$tidy_log"
rm -f "$tidy_log"
echo "test.sh: bash scripts/tidy.sh build/default took $((SECONDS - tidy_start)) s (beside the tests)" >&2
((tidy_status == 0)) || exit "$tidy_status"

for preset in asan fuzz; do
    phase bash scripts/build.sh "$preset"
    phase ctest --preset "$preset" -j "$(nproc)"
done
echo "test.sh: everything passed in $SECONDS s" >&2
