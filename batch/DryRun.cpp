#include "batch/DryRun.h"

#include "batch/BatchTexts.h"
#include "batch/Output.h"

#include <string>

namespace tarvelin {

int dryRun(PasswordDirectory& directory, const std::vector<ApplyRow>& rows,
           const std::vector<std::size_t>& todo, bool mustChange, std::ostream& out,
           std::ostream& err) {
    std::size_t found = 0;
    std::string listing;
    for (const std::size_t row : todo) {
        std::string problem;
        if (directory.exists(rows[row].dn, problem)) {
            ++found;
            listing += texts::applyWouldSet(rows[row].logon, rows[row].dn, mustChange);
            listing += '\n';
        } else {
            err << texts::applyDnMissing(rows[row].logon, rows[row].dn, problem) << '\n';
        }
    }
    listing += texts::applyDryRunSummary(found, todo.size());
    listing += '\n';
    const int written = writeOutput(out, err, [&] { out << listing; });
    return written == BatchSuccess && found == todo.size() ? BatchSuccess : BatchFailed;
}

} // namespace tarvelin
