#!/usr/bin/env bash
# Configures and builds one preset (default: "default"). Runs as the caller, never as root
# on its own account.
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
