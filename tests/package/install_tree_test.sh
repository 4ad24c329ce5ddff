#!/usr/bin/env bash
# A plain `cmake --install` into a scratch prefix: the layout, and that the installed
# tarvelin-batch, started through its link in bin/, reads the exceptions file in lib/tarvelin/.
# Usage: install_tree_test.sh BUILD_DIR SOURCE_DIR VERSION GUI(0|1) SCRATCH_DIR
set -euo pipefail
build=$1 source=$2 version=$3 gui=$4 scratch=$5
. "$(dirname "$0")/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"

expected="f 644 lib/tarvelin/ausnahmen.txt
f 755 lib/tarvelin/tarvelin-batch
f 644 lib/tarvelin/modules/libtarvelin-slips.so
f 644 lib/tarvelin/modules/libtarvelin-ldap.so
l bin/tarvelin-batch -> ../lib/tarvelin/tarvelin-batch
f 644 share/man/man1/tarvelin-batch.1.gz
f 644 share/doc/tarvelin/copyright
f 644 share/doc/tarvelin/changelog.gz
f 644 share/doc/tarvelin/examples/konten.txt"
if ((gui)); then
    expected+="
f 644 share/man/man1/tarvelin.1.gz
f 755 lib/tarvelin/tarvelin
l bin/tarvelin -> ../lib/tarvelin/tarvelin
f 644 share/applications/de.tarvelin.Tarvelin.desktop
f 644 share/metainfo/de.tarvelin.Tarvelin.metainfo.xml
$(icon_entries share)"
fi
expect_same "install tree" "$(sort <<<"$expected")" "$(tree_entries "$prefix")"

cmp -s "$source/data/ausnahmen.txt" "$prefix/lib/tarvelin/ausnahmen.txt" ||
    fail "lib/tarvelin/ausnahmen.txt is not the shipped default"
check_docs "$prefix/share" "$build" "$source" "$gui"
if ((gui)); then
    check_icons "$prefix/share" "$source"
    check_desktop_files "$prefix/share"
fi

expect_same "--version" "tarvelin-batch $version" "$("$prefix/bin/tarvelin-batch" --version)"

# The installed exceptions file gets a name that neither the shipped default nor the build
# folder's copy holds, and the working folder holds an exceptions file of its own naming
# another account: only the file in lib/tarvelin/ may decide the ticks.
printf 'Dienstkonto\r\n' >>"$prefix/lib/tarvelin/ausnahmen.txt"
work=$scratch/work
mkdir -p "$work"
printf 'mmueller\r\n' >"$work/ausnahmen.txt"
printf '%s\r\n' 'mmueller;CN=Max Mueller,DC=corp' 'Dienstkonto;CN=Dienst,DC=corp' \
    $'Administrator\tCN=Administrator,DC=corp' >"$work/konten.txt"
ticks=$(cd "$work" && "$prefix/bin/tarvelin-batch" konten.txt)
expect_same "tick list" "$(printf ' \tAdministrator\n \tDienstkonto\nx\tmmueller')" "$ticks"

# The slips' module is found beside the real program in lib/tarvelin/modules/, through the link
# in bin/.
(cd "$work" && "$prefix/bin/tarvelin-batch" --handout zettel.pdf konten.txt pw.vbs >/dev/null) ||
    fail "the installed program wrote no handout"
[[ $(head -c 5 "$work/zettel.pdf" 2>/dev/null) == %PDF- ]] || fail "the installed handout is no PDF"

finish
