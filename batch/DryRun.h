#pragma once

#include "session/Session.h"

#include <iosfwd>
#include <vector>

namespace tarvelin {

// --dry-run: what a run would set on standard output, every DN without an object on standard
// error; success only when every DN names one and the output arrived.
int reportDryRun(const std::vector<DnCheck>& checks, bool mustChange, std::ostream& out,
                 std::ostream& err);

} // namespace tarvelin
