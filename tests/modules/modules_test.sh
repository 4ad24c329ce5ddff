#!/usr/bin/env bash
# tarvelin-batch and its modules: modules_test.sh CASE BATCH WRONG_MODULE
#   road     a plain road (script and list) maps no module and none of the slips' and the
#            directory's libraries; a handout maps the slips' module and libraries (and still
#            none of the directory's) and writes the PDF
#   missing  the program alone in a folder: a handout and a directory read each fail with the
#            German failure naming the missing module, exit 1, no file of theirs written
#   wrong    in the module's place a text file, the other module, and a module of another
#            build (WRONG_MODULE): each refused with its reason, exit 1, nothing written
# The libraries a run maps come from the dynamic loader's own report (LD_DEBUG=libs).
set -euo pipefail

case_name=$1
batch=$2
wrong_module=$3
modules=$(dirname "$batch")/modules

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvelin-modules-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

printf 'Administrator\r\n' >"$work/ausnahmen.txt"
printf '%s\r\n' $'anna\tCN=Anna Berg,OU=Klasse 7b,DC=schule' 'bert;CN=Bert Kohl,OU=Klasse 7b,DC=schule' \
    >"$work/konten.orig"
install -m 600 /dev/null "$work/pw"
printf 'Geheim-1\n' >"$work/pw"

heavy='lib(cairo|pango[a-z0-9]*|harfbuzz|fontconfig|ldap|lber|gnutls|X11|xcb)[^/]*\.so'

# run PROGRAM ARGS...: runs in a fresh $work/run under the loader's report; sets rc, and
# mapped (every library initialised, by file name, one a line).
run() {
    rm -rf "$work/run" "$work/ld"
    mkdir -p "$work/run" "$work/ld"
    cp "$work/konten.orig" "$work/run/konten.txt"
    rc=0
    (cd "$work/run" && LD_DEBUG=libs LD_DEBUG_OUTPUT="$work/ld/trace" timeout 60 "$@" \
        >"$work/out" 2>"$work/err") || rc=$?
    mapped=$(cat "$work"/ld/trace.* | grep -oE 'calling init: [^ ]+' | awk '{ print $3 }' |
        sed 's|.*/||' | sort -u)
}

# expect_mapped WHAT PATTERN: some library the run mapped matches; expect_unmapped: none does.
expect_mapped() {
    grep -qE -- "$2" <<<"$mapped" || fail "$1: nothing matching $2 mapped: $(tr '\n' ' ' <<<"$mapped")"
}
expect_unmapped() {
    local found
    found=$(grep -E -- "$2" <<<"$mapped" || true)
    [[ -z $found ]] || fail "$1: mapped $(tr '\n' ' ' <<<"$found")"
}

# ok WHAT: WHAT passed when no failure was counted since `before`.
ok() {
    ((failures == before)) && echo "ok: $1"
    return 0
}

case_road() {
    before=$failures
    run "$batch" --exceptions "$work/ausnahmen.txt" konten.txt pw.vbs
    [[ $rc == 0 && -s $work/run/pw.vbs && -s $work/run/pw.txt ]] ||
        fail "plain road: exit $rc, $(cat "$work/err")"
    # The loader's report is read at all: the C library is in it.
    expect_mapped "plain road" '^libc\.so'
    expect_unmapped "plain road" "$heavy|libtarvelin-"
    ok "a plain road maps no module and none of their libraries"

    before=$failures
    run "$batch" --exceptions "$work/ausnahmen.txt" --handout zettel.pdf konten.txt pw.vbs
    [[ $rc == 0 && $(head -c 5 "$work/run/zettel.pdf") == %PDF- ]] ||
        fail "handout: exit $rc, $(cat "$work/err")"
    grep -qa '/Type /Page' "$work/run/zettel.pdf" || fail "handout: no page in the PDF"
    for lib in '^libtarvelin-slips\.so$' '^libcairo\.so' '^libpango-1' '^libpangocairo' \
        '^libharfbuzz' '^libfontconfig'; do
        expect_mapped "handout" "$lib"
    done
    expect_unmapped "handout" 'libldap|liblber|libgnutls|libtarvelin-ldap'
    ok "a handout maps the slips' module and libraries, and none of the directory's"
}

# refused_run WHAT TEXT FILE...: exit 1, TEXT on standard error, none of FILE written.
refused_run() {
    local what=$1 text=$2
    shift 2
    local ok=1
    [[ $rc == 1 ]] || { fail "$what: exit $rc, not 1: $(cat "$work/err")"; ok=0; }
    grep -qF -- "$text" "$work/err" || { fail "$what: no \"$text\" in: $(cat "$work/err")"; ok=0; }
    local file
    for file in "$@"; do
        [[ ! -e $work/run/$file ]] || { fail "$what: $file was written"; ok=0; }
    done
    ((ok)) && echo "ok: $what"
    return 0
}

# The program alone in a folder of its own, with the modules given as NAME=FILE in its modules/.
lone_copy() {
    rm -rf "$work/lone"
    mkdir -p "$work/lone/modules"
    cp "$batch" "$work/lone/tarvelin-batch"
    local placed
    for placed in "$@"; do
        cp "${placed#*=}" "$work/lone/modules/${placed%%=*}"
    done
}

handout_with() { # WHAT TEXT: a handout run of the lone copy, refused
    run "$work/lone/tarvelin-batch" --exceptions "$work/ausnahmen.txt" --handout zettel.pdf \
        konten.txt pw.vbs
    refused_run "$1" "$2" zettel.pdf
}

directory_with() { # WHAT TEXT: a directory read of the lone copy, refused before any connection
    run "$work/lone/tarvelin-batch" --from-directory ldaps://127.0.0.1:9 --base DC=schule \
        --bind admin@SCHULE --password-file "$work/pw" neu.txt
    refused_run "$1" "$2" neu.txt
}

case_missing() {
    lone_copy
    before=$failures
    handout_with "handout without its module" \
        "Der Programmteil $work/lone/modules/libtarvelin-slips.so fehlt. Bitte Tarvelin neu installieren"
    expect_unmapped "handout without its module" "$heavy"
    before=$failures
    directory_with "directory read without its module" \
        "Der Programmteil $work/lone/modules/libtarvelin-ldap.so fehlt. Bitte Tarvelin neu installieren"
    expect_unmapped "directory read without its module" "$heavy"
    # The modules beside the program, not those of the build it came from nor of the working
    # folder, count: with them in the working folder the lone copy still refuses.
    before=$failures
    rm -rf "$work/cwd" && mkdir -p "$work/cwd/modules"
    cp "$modules/libtarvelin-slips.so" "$work/cwd/"
    cp "$modules/libtarvelin-slips.so" "$work/cwd/modules/"
    rc=0
    (cd "$work/cwd" && cp "$work/konten.orig" konten.txt &&
        "$work/lone/tarvelin-batch" --exceptions "$work/ausnahmen.txt" --handout zettel.pdf \
            konten.txt pw.vbs >"$work/out" 2>"$work/err") || rc=$?
    [[ $rc == 1 && ! -e $work/cwd/zettel.pdf ]] && grep -qF "libtarvelin-slips.so fehlt" "$work/err" ||
        fail "a module in the working folder was taken: exit $rc, $(cat "$work/err")"
    ok "a module in the working folder does not count"
}

case_wrong() {
    printf 'kein Programmteil\n' >"$work/text.so"
    local unusable="ist unbrauchbar ("
    lone_copy libtarvelin-slips.so="$work/text.so" libtarvelin-ldap.so="$work/text.so"
    handout_with "a text file as the slips' module" \
        "Der Programmteil $work/lone/modules/libtarvelin-slips.so $unusable"
    directory_with "a text file as the directory's module" \
        "Der Programmteil $work/lone/modules/libtarvelin-ldap.so $unusable"

    lone_copy libtarvelin-slips.so="$modules/libtarvelin-ldap.so" \
        libtarvelin-ldap.so="$modules/libtarvelin-slips.so"
    handout_with "the directory's module as the slips'" \
        "$unusable""ihm fehlt der Einsprungpunkt tarvelin_slips_module)"
    directory_with "the slips' module as the directory's" \
        "$unusable""ihm fehlt der Einsprungpunkt tarvelin_ldap_module)"

    lone_copy libtarvelin-slips.so="$wrong_module" libtarvelin-ldap.so="$wrong_module"
    handout_with "a slips' module of another build" "$unusable""Schnittstelle 999 statt "
    directory_with "a directory's module of another build" "$unusable""Schnittstelle 999 statt "
}

"case_$case_name"
if ((failures > 0)); then
    echo "$case_name: $failures failure(s)" >&2
    exit 1
fi
echo "$case_name: all passed"
