#pragma once

#include "platform/ProcessLauncher.h"

namespace tarvelin {

// Starts the program in a session of its own through a short-lived intermediate child (double
// fork), so it outlives us, is never our child, and leaves no zombie; only the intermediate is
// waited for, which exits at once.
class PosixProcessLauncher final : public ProcessLauncher {
public:
    bool launchDetached(const std::vector<std::string>& argv) override;
    bool isAvailable(const std::string& program) override;
};

} // namespace tarvelin
