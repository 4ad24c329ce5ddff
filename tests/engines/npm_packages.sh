#!/usr/bin/env bash
# Installs the npm packages pinned in package-lock.json beside this script into DEST (a folder
# of the build tree), once: a later run finds the same lock there and does nothing.
#   npm_packages.sh DEST
# `npm ci` installs exactly the locked versions with their checksums; --ignore-scripts runs
# nothing from the packages at install time (the grammar's native build is not wanted, its
# WebAssembly file is).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dest=$1
. "$here/engine_tool.sh"

command -v node >/dev/null || missing_tool "node is not installed"
command -v npm >/dev/null || missing_tool "npm is not installed"
if cmp -s "$here/package-lock.json" "$dest/package-lock.json" &&
    [[ -f "$dest/node_modules/.package-lock.json" ]]; then
    echo "npm packages: up to date in $dest"
    exit 0
fi
mkdir -p "$dest"
rm -rf "$dest/node_modules"
cp "$here/package.json" "$here/package-lock.json" "$dest/"
(cd "$dest" && npm ci --ignore-scripts --no-audit --no-fund --omit-lockfile-registry-resolved) ||
    missing_tool "npm ci could not install the packages of $here/package-lock.json"
