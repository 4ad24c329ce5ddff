#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Tarvelin need, but only those
# that are missing. Safe to run any number of times. Installs as root (through sudo when the
# caller is not root); nothing else runs with raised rights.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-translations-l10n libgl-dev
    libgtest-dev libgmock-dev
    xvfb xauth fonts-dejavu-core
    clang-14 libclang-rt-14-dev clang-tidy-14
    util-linux strace locales
    dpkg-dev appstream desktop-file-utils
    # handout slips: cairo and Pango draw the PDF, poppler's tools read it back in the tests
    libcairo2-dev libpango1.0-dev poppler-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "setup: all packages are installed"
    exit 0
fi

as_root=()
if ((EUID != 0)); then
    if ! command -v sudo >/dev/null; then
        echo "setup: missing packages (${missing[*]}) and neither root nor sudo" >&2
        exit 1
    fi
    as_root=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
