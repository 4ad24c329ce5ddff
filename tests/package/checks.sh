# Shared by the package tests: failures are collected, so one run names every broken entry.
failures=0
export LC_ALL=C

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# expect_same NAME EXPECTED ACTUAL: compares two texts and shows the difference.
expect_same() {
    if [[ "$2" != "$3" ]]; then
        fail "$1 differs (< expected, > actual):"
        diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2 || true
    fi
}

# Every entry below ROOT except folders, one a line, sorted: "f MODE PATH" for a file,
# "l PATH -> TARGET" for a link, "? PATH" for anything else.
tree_entries() {
    (cd "$1" && find . -mindepth 1 \( -type f -printf 'f %m %P\n' \) -o \
        \( -type l -printf 'l %P -> %l\n' \) -o \( ! -type d -printf '? %P\n' \)) | sort
}

# Prints "WIDTH HEIGHT" from a PNG's header chunk.
png_size() {
    od -An -tu1 -j16 -N8 "$1" |
        awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

# The hicolor entries of the program icon, for tree_entries' format.
icon_entries() {
    local size
    for size in 16 32 48 64 128 256; do
        echo "f 644 $1/icons/hicolor/${size}x${size}/apps/tarvelin.png"
    done
    echo "f 644 $1/icons/hicolor/scalable/apps/tarvelin.svg"
}

# check_icons SHARE SOURCE: every PNG has the size its folder names; the SVG is the source's.
check_icons() {
    local png size
    for png in "$1"/icons/hicolor/*x*/apps/tarvelin.png; do
        size=${png%/apps/tarvelin.png}
        size=${size##*/}
        expect_same "size of $png" "${size%x*} ${size#*x}" "$(png_size "$png")"
    done
    cmp -s "$2/data/icons/tarvelin.svg" "$1/icons/hicolor/scalable/apps/tarvelin.svg" ||
        fail "the installed SVG icon is not data/icons/tarvelin.svg"
}

# check_desktop_files SHARE: the desktop entry and the AppStream data pass their validators.
check_desktop_files() {
    desktop-file-validate "$1/applications/de.tarvelin.Tarvelin.desktop" ||
        fail "desktop-file-validate rejects the desktop entry"
    local report
    report=$(appstreamcli validate --no-net "$1/metainfo/de.tarvelin.Tarvelin.metainfo.xml" 2>&1) ||
        fail "appstreamcli rejects the metainfo file: $report"
}

# check_docs SHARE BUILD SOURCE GUI(0|1): the manual pages are the built ones (tarvelin(1) with
# the window program), the documentation folder holds the copyright, the built changelog and
# the example account file.
check_docs() {
    local page pages=(tarvelin-batch)
    (($4)) && pages+=(tarvelin)
    for page in "${pages[@]}"; do
        cmp -s "$2/data/$page.1" <(gzip -dc "$1/man/man1/$page.1.gz") ||
            fail "the man page $page.1.gz is not the built data/$page.1"
    done
    cmp -s "$2/data/changelog" <(gzip -dc "$1/doc/tarvelin/changelog.gz") ||
        fail "changelog.gz is not the built data/changelog"
    cmp -s "$3/data/copyright" "$1/doc/tarvelin/copyright" ||
        fail "the copyright file is not data/copyright"
    cmp -s "$3/examples/konten.txt" "$1/doc/tarvelin/examples/konten.txt" ||
        fail "the example account file is not examples/konten.txt"
}

finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
