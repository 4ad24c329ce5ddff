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
for preset in default asan fuzz; do
    bash scripts/build.sh "$preset"
    ctest --preset "$preset" -j "$(nproc)"
    if [[ "$preset" == default ]]; then
        bash scripts/tidy.sh build/default
    fi
done
