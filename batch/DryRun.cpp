/*
 * Reports a dry run. Every found DN adds a line to one listing written to out at the end, and
 * every missing one goes straight to err.
 */
#include "batch/DryRun.h"

#include "batch/BatchTexts.h"
#include "batch/Output.h"

#include <string>

namespace tarvelin {

int reportDryRun(const std::vector<DnCheck>& checks, bool mustChange, std::ostream& out,
                 std::ostream& err) {
    std::size_t found = 0;
    std::string listing;
    for (const DnCheck& check : checks) {
        if (check.found) {
            ++found;
            listing += texts::applyWouldSet(check.logon, check.dn, mustChange);
            listing += '\n';
        } else {
            err << texts::applyDnMissing(check.logon, check.dn, check.problem) << '\n';
        }
    }
    listing += texts::applyDryRunSummary(found, checks.size());
    listing += '\n';
    const int written = writeOutput(out, err, [&] { out << listing; });
    // Needs both a written listing and a found object for every check; an empty check list
    // succeeds if the output arrives.
    return written == BatchSuccess && found == checks.size() ? BatchSuccess : BatchFailed;
}

} // namespace tarvelin
