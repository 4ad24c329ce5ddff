#!/usr/bin/env bash
# Runs one of the node test scripts beside this one:  node_test.sh SCRIPT.mjs ARG...
# --liftoff-only: the grammar's WebAssembly is compiled by the baseline compiler only, which
# starts in well under a second where the optimizing tier took 12 to 16 s.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/engine_tool.sh"
command -v node >/dev/null || missing_tool "node is not installed"
script=$1
shift
exec node --liftoff-only "$here/$script" "$@" </dev/null
