#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build with the script engines (Wine,
# tree-sitter) and the test directory (Samba AD DC), the whole suite but those two again under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzz targets (clang, libFuzzer) for
# a bounded time each from their seed corpora. clang-tidy checks the sources after the normal
# build.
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
for preset in default asan fuzz; do
    phase bash scripts/build.sh "$preset"
    phase ctest --preset "$preset" -j "$(nproc)"
    if [[ "$preset" == default ]]; then
        phase bash scripts/tidy.sh build/default
    fi
done
echo "test.sh: everything passed in $SECONDS s" >&2
