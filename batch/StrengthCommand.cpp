/*
 * Prints one verdict line for password settings through writeOutput, so a failed write still
 * yields BatchFailed.
 */
#include "batch/StrengthCommand.h"

#include "batch/Output.h"
#include "passwords/PasswordStrength.h"

#include <string>

namespace tarvelin {

int printStrength(const PasswordSettings& settings, std::ostream& out, std::ostream& err) {
    const PasswordStrength s = PasswordStrength::of(settings);
    std::string line = s.summary() + " (";
    const auto reasons = s.reasons();
    // With two reasons, the line reads summary, " (", first, ", ", second, ")".
    for (std::size_t i = 0; i < reasons.size(); ++i)
        line += (i ? ", " : "") + reasons[i];
    return writeOutput(out, err, [&] { out << line << ")\n"; });
}

} // namespace tarvelin
