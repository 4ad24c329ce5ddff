#!/usr/bin/env bash
# Runs Wine cut off from the network and from everything it could leave behind:
#   wine_sandbox.sh PREFIX boot                 creates the prefix (the slow first wineboot)
#   wine_sandbox.sh PREFIX run SCRIPT.vbs...    runs each script under cscript.exe in its own
#                                               folder; its output goes to SCRIPT.vbs.out
#                                               The scripts after the word --utf8 run with
#                                               UTF-8 as the ANSI code page, the others with
#                                               Windows-1252.
# Every call runs in fresh network, PID and mount namespaces: only loopback exists, and when
# this script ends, or its caller is killed (by ctest's timeout), the kernel ends every process
# of the PID namespace, so no wineserver can outlive the test and hold its pipe open.
set -euo pipefail

if [[ "${TARVELIN_WINE_SANDBOXED:-}" != 1 ]]; then
    . "$(dirname "$0")/engine_tool.sh"
    for tool in wine wineboot wineserver unshare setpriv ip; do
        command -v "$tool" >/dev/null || missing_tool "$tool is not installed"
    done
    namespaces=(--net --pid --fork --kill-child --mount-proc)
    ((EUID == 0)) || namespaces+=(--map-root-user)
    # The caller's death (a test killed at its timeout) kills unshare, and unshare's the
    # namespace's first process, which takes every other one with it.
    TARVELIN_WINE_SANDBOXED=1 exec setpriv --pdeathsig KILL \
        unshare "${namespaces[@]}" bash "$0" "$@" </dev/null
fi

prefix=$1
mode=$2
shift 2

ip link set lo up
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No debugger that waits for a key, no Mono or Gecko installer; LC_ALL=C makes the ANSI code
# page Windows-1252, the one the checks read the scripts in.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d" LC_ALL=C
# Wine takes the Windows locale from LC_ALL's name even where the system lacks that locale, and
# a locale that Windows gives no code page of its own (Hindi) has UTF-8 as its ANSI code page:
# the only one that holds every character of a UTF-8 account file.
utf8_locale=hi_IN.UTF-8
export DISPLAY= WAYLAND_DISPLAY=

# One server for the whole call, started detached from our output so it never holds the pipe.
stop_server() { wineserver -k 2>/dev/null || true; }
trap stop_server EXIT

case "$mode" in
boot)
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    # wineboot starts the server itself, with its output going where wineboot's goes.
    timeout 300 wineboot -i >/dev/null 2>&1
    wineserver -w
    [[ -f "$prefix/drive_c/windows/system32/cscript.exe" ]] || {
        echo "wine_sandbox: wineboot made no cscript.exe in $prefix" >&2
        exit 1
    }
    ;;
run)
    [[ -d "$prefix/drive_c/windows" ]] || {
        echo "wine_sandbox: no prefix at $prefix (the engines_wine_prefix test makes it)" >&2
        exit 1
    }
    wineserver -p >/dev/null 2>&1
    run_one() {
        (cd "$(dirname "$2")" &&
            LC_ALL=$1 timeout 120 wine cscript.exe //nologo "$(basename "$2")" \
                >"$2.out" 2>"$2.err") ||
            echo "exit $?" >>"$2.err"
    }
    locale=C
    # Two at a time: each start waits mostly on the server, not on a core.
    for script in "$@"; do
        if [[ "$script" == --utf8 ]]; then
            locale=$utf8_locale
            continue
        fi
        run_one "$locale" "$script" &
        if (($(jobs -rp | wc -l) >= 2)); then wait -n; fi
    done
    wait
    ;;
*)
    echo "wine_sandbox: unknown mode $mode" >&2
    exit 2
    ;;
esac
