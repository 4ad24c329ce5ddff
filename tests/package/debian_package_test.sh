#!/usr/bin/env bash
# Builds the Debian package from the finished build with `cpack -G DEB` and checks it as dpkg
# sees it: the file list with links and modes, the conffile, the control fields and the
# dependencies on the Qt 6 runtime; then the unpacked files themselves.
# Usage: debian_package_test.sh BUILD_DIR SOURCE_DIR VERSION SCRATCH_DIR
set -euo pipefail
build=$1 source=$2 version=$3 scratch=$4
. "$(dirname "$0")/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log") || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
deb=$scratch/tarvelin_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || {
    echo "FAIL: no $deb; cpack made: $(ls "$scratch")" >&2
    exit 1
}

# dpkg-deb -c prints "MODE OWNER SIZE DATE TIME ./PATH[ -> TARGET]".
listing=$(dpkg-deb -c "$deb")
entries=$(awk '{ path = substr($6, 3); link = ($7 == "->") ? " -> " $8 : "" }
               $1 ~ /^d/ { next }
               { print $1, $2, path link }' <<<"$listing" | sort)
file="-rw-r--r-- root/root"
program="-rwxr-xr-x root/root"
link="lrwxrwxrwx root/root"
expected="$file etc/tarvelin/ausnahmen.txt
$link usr/lib/tarvelin/ausnahmen.txt -> /etc/tarvelin/ausnahmen.txt
$program usr/lib/tarvelin/tarvelin
$program usr/lib/tarvelin/tarvelin-batch
$file usr/lib/tarvelin/modules/libtarvelin-slips.so
$file usr/lib/tarvelin/modules/libtarvelin-ldap.so
$link usr/bin/tarvelin -> ../lib/tarvelin/tarvelin
$link usr/bin/tarvelin-batch -> ../lib/tarvelin/tarvelin-batch
$file usr/share/man/man1/tarvelin-batch.1.gz
$file usr/share/man/man1/tarvelin.1.gz
$file usr/share/doc/tarvelin/copyright
$file usr/share/doc/tarvelin/changelog.gz
$file usr/share/doc/tarvelin/examples/konten.txt
$file usr/share/lintian/overrides/tarvelin
$file usr/share/applications/de.tarvelin.Tarvelin.desktop
$file usr/share/metainfo/de.tarvelin.Tarvelin.metainfo.xml
$(icon_entries usr/share | sed "s|^f 644 |$file |")"
expect_same "package file list" "$(sort <<<"$expected")" "$entries"
stray_folders=$(awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")' <<<"$listing")
expect_same "folders that are not 0755 root/root" "" "$stray_folders"

expect_same "conffiles" "/etc/tarvelin/ausnahmen.txt" "$(dpkg-deb -I "$deb" conffiles)"
for field in Package:tarvelin "Version:$version" \
    "Maintainer:Tarvelin developers <tarvelin@example.org>" Section:admin; do
    expect_same "control field ${field%%:*}" "${field#*:}" "$(dpkg-deb -f "$deb" "${field%%:*}")"
done
# Depends: "name (>= version), a | b, ..."; every runtime library the programs link must be
# named, whichever way the list was made.
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }' | sort -u)
for package in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6 libcairo2 libpango-1.0-0 \
    libpangocairo-1.0-0 fonts-dejavu-core; do
    grep -qx -- "$package" <<<"$depended" || fail "Depends lacks $package: $depends"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
cmp -s "$source/data/ausnahmen.txt" "$root/etc/tarvelin/ausnahmen.txt" ||
    fail "the conffile is not the shipped default data/ausnahmen.txt"
check_docs "$root/usr/share" "$build" "$source" 1
cmp -s "$source/data/lintian-overrides" "$root/usr/share/lintian/overrides/tarvelin" ||
    fail "the packaged lintian overrides are not data/lintian-overrides"
check_icons "$root/usr/share" "$source"
check_desktop_files "$root/usr/share"
# Debian's own checks: lintian finds no error and no warning. What the package overrides is in
# data/lintian-overrides, every override under a comment that gives its reason; an override
# that no longer matches anything is reported too.
if command -v lintian >/dev/null; then
    report=$(lintian --no-cfg --display-level '>=info' "$deb" 2>&1 |
        grep -v '^running with root privileges') || true
    expect_same "lintian errors, warnings and stale overrides" "" \
        "$(grep -E '^[EW]: |unused-override|mismatched-override' <<<"$report" || true)"
    unexplained=$(awk '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
                       !reason { print }' "$source/data/lintian-overrides")
    expect_same "overrides without a reason" "" "$unexplained"
else
    fail "lintian is missing: run scripts/setup.sh"
fi

# Started through its link, as from /usr/bin: the packaged program runs with only its
# declared libraries.
expect_same "--version" "tarvelin-batch $version" "$("$root/usr/bin/tarvelin-batch" --version)"

finish
