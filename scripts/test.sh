#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build with the script engines (Wine,
# tree-sitter) and the test directory (Samba AD DC), the whole suite but those two again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets (clang, libFuzzer) for
# a bounded time each from their seed corpora. clang-tidy checks the sources of the normal build.
# The sanitizer and fuzz builds and clang-tidy run beside the normal tests.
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

# Beside the normal tests run, in the cycles they leave (their longest chains, the directory's
# and the script engines', mostly wait on the domain controller and on Wine): clang-tidy at the
# lowest priority, which only reads the sources and the compile commands, and the sanitizer and
# fuzz builds just above it. Each runs as a process group of its own, so that a failing run
# ends all of it by its PID; its output is printed once it is waited for.
logs=$(mktemp -d)
declare -A beside_pid=()
stop_beside() {
    local pid
    for pid in "${beside_pid[@]}"; do
        kill -- "-$pid" 2>/dev/null || true
    done
    rm -rf "$logs"
}
trap stop_beside EXIT
beside() {
    local name=$1 niceness=$2
    shift 2
    setsid bash -c 'start=$SECONDS; status=0; nice -n "$0" "$@" || status=$?
        echo "test.sh: $* took $((SECONDS - start)) s (beside the tests)" >&2; exit $status' \
        "$niceness" "$@" >"$logs/$name" 2>&1 </dev/null &
    beside_pid[$name]=$!
}
await() {
    local status=0
    wait "${beside_pid[$1]}" || status=$?
    unset "beside_pid[$1]"
    cat "$logs/$1" >&2
    return "$status"
}

beside tidy 19 bash scripts/tidy.sh build/default
beside sanitizer_builds 10 bash -c 'bash scripts/build.sh asan && bash scripts/build.sh fuzz'
phase ctest --preset default -j "$(nproc)"
await sanitizer_builds
# The fuzz targets run for a fixed time each, mostly on one core apiece: beside the sanitizer
# tests.
beside fuzz 0 ctest --preset fuzz -j "$(nproc)"
phase ctest --preset asan -j "$(nproc)"
await fuzz
await tidy
trap - EXIT
rm -rf "$logs"
echo "test.sh: everything passed in $SECONDS s" >&2
