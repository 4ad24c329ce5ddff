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
    util-linux strace locales e2fsprogs
    dpkg-dev appstream desktop-file-utils
    # The package test: Debian's own checks of the .deb, and groff for the manual pages.
    lintian groff-base
    # The engine tests (tests/engines): Wine's script host, in a network namespace.
    wine wine64 iproute2
    # The directory tests' own Samba AD DC (tests/directory), and the clients that check it.
    samba samba-ad-dc samba-ad-provision python3-samba ldap-utils krb5-user
    libsasl2-modules-gssapi-mit openssl
    # handout slips: cairo and Pango draw the PDF, poppler's tools read it back in the tests
    libcairo2-dev libpango1.0-dev poppler-utils
    # Reading accounts from the directory (directory/): OpenLDAP's client library and SASL.
    libldap-dev libsasl2-dev
    # GnuTLS checks the server certificate's host name itself (directory/LdapConnection).
    libgnutls28-dev
    # The house's checks (tests/layers): the order check in Python, the core's compile for
    # Windows by mingw-w64.
    python3 g++-mingw-w64-x86-64-posix
)
# The engine tests (tests/engines) run their parser under node and install its npm packages
# with npm into the build tree. A node that came with its own npm (not from Debian) is kept;
# without one, Debian's nodejs and npm are installed.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    packages+=(nodejs npm)
fi

# Daemons these packages bring along. The tests start their own samba on loopback; a system
# one would hold the LDAP and Kerberos ports and must not run.
daemons=(samba-ad-dc smbd nmbd winbind)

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

# Package scripts start services through invoke-rc.d, which asks policy-rc.d first: exit 101
# forbids every start. Containers usually have one already; otherwise one is put in place for
# the install alone and removed afterwards (only ours: an existing one stays untouched).
policy=/usr/sbin/policy-rc.d
own_policy=0
if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\n# Placed by Tarvelin scripts/setup.sh during apt-get install.\nexit 101\n' |
        "${as_root[@]}" tee "$policy" >/dev/null
    "${as_root[@]}" chmod 0755 "$policy"
    own_policy=1
    # Also when apt-get fails or the run is interrupted.
    trap '"${as_root[@]}" rm -f "$policy"' EXIT
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}"
if ((own_policy)); then
    "${as_root[@]}" rm -f "$policy"
    trap - EXIT
fi

# Freshly installed daemons stay off (now and at boot) where systemd runs; ones that were
# installed before this run are the machine owner's business and are left alone.
if [[ " ${missing[*]} " =~ " samba " && -d /run/systemd/system ]]; then
    for d in "${daemons[@]}"; do
        "${as_root[@]}" systemctl disable --now "$d" >/dev/null 2>&1 || true
    done
fi
