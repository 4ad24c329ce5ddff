#!/usr/bin/env bash
# The manual pages as man shows them: groff formats each without a single warning (-ww), and
# every option entry under OPTIONEN starts a paragraph of its own (.TP), so that no option's
# text runs into the one before.
# Usage: man_pages_test.sh PAGE...
set -euo pipefail
failed=0
for page in "$@"; do
    if ! warnings=$(groff -ww -z -man "$page" 2>&1) || [[ -n "$warnings" ]]; then
        echo "FAIL: groff warns about $page:" >&2
        echo "$warnings" >&2
        failed=1
    fi
    # The line before each option's heading (.B or .BI naming "\-\-...") in OPTIONEN.
    stray=$(awk '/^\.SH / { options = ($2 == "OPTIONEN") }
                 options && /^\.BI? \\-\\-/ && previous != ".TP" { print FILENAME ":" FNR ": " $0 }
                 { previous = $0 }' "$page")
    if [[ -n "$stray" ]]; then
        echo "FAIL: option entries without their own .TP paragraph:" >&2
        echo "$stray" >&2
        failed=1
    fi
    grep -q '^\.SH BEISPIELE' "$page" || { echo "FAIL: $page has no BEISPIELE" >&2; failed=1; }
done
exit "$failed"
