#pragma once

#include "passwords/PasswordGenerator.h"

#include <iosfwd>

namespace tarvelin {

// --strength: one line on standard output, the verdict on `settings` and its reasons.
int printStrength(const PasswordSettings& settings, std::ostream& out, std::ostream& err);

} // namespace tarvelin
