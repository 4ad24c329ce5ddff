#!/usr/bin/env bash
# Runs clang-tidy (the repository's .clang-tidy, warnings as errors) over the product's sources,
# using the compile commands of a configured build (default: build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/default}"
[[ -f "$build/compile_commands.json" ]] || { echo "tidy: configure $build first" >&2; exit 1; }
tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14)
# The product's folders are the floors of cmake/Layers.txt.
floors=$(sed 's/#.*//' cmake/Layers.txt | awk 'NF && $1 != "outside:" { print $1 }' | paste -sd '|')
"$tidy" -p "$build" -quiet -j "$(nproc)" "$PWD/($floors)/[^/]*\.cpp$"
