#pragma once

#include "apply/PasswordApply.h"
#include "directory/PasswordDirectory.h"

#include <cstddef>
#include <iosfwd>
#include <vector>

namespace tarvelin {

// --dry-run: asks the directory whether each row of `todo` names an object, and changes
// nothing. Prints what a run would set on standard output and every DN without an object on
// standard error; success only when every DN names one and the output arrived.
int dryRun(PasswordDirectory& directory, const std::vector<ApplyRow>& rows,
           const std::vector<std::size_t>& todo, bool mustChange, std::ostream& out,
           std::ostream& err);

} // namespace tarvelin
