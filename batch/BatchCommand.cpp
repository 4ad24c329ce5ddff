#include "batch/BatchCommand.h"

#include "batch/BatchTexts.h"
#include "batch/StrengthCommand.h"
#include "messages/SharedTexts.h"

#include <limits>
#include <ostream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvelin {
namespace {

// The road allocates a few blocks about the size of the account file and frees each before a
// later step needs as much again. Kept by the allocator instead of handed back to the system,
// their pages are reused as they are rather than mapped and zeroed afresh, which on a large
// file costs more time than the work done in them. The program ends after one road, so the
// memory is not kept from anyone for long; the peak stays that of the largest step.
void keepFreedMemoryForReuse() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

} // namespace

int BatchCommand::main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    keepFreedMemoryForReuse();
    const Parsed parsed = parseArguments(args);
    switch (parsed.action) {
    case Parsed::Help:
        return writeOutput(out, err, [&] { out << usageText(); });
    case Parsed::Version:
        return writeOutput(out, err,
                           [&] { out << "tarvelin-batch " << texts::fileVersion << '\n'; });
    case Parsed::Strength:
        return printStrength(parsed.options.passwordSettings(), out, err);
    case Parsed::Usage:
        // The reason and where the help is: the help itself would push the reason out of sight.
        err << "tarvelin-batch: " << parsed.usageProblem << '\n' << texts::batchHelpHint << '\n';
        return UsageError;
    case Parsed::Run:
        break;
    }
    return run(parsed.options, out, err);
}

} // namespace tarvelin
