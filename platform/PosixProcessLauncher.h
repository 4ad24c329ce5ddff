#pragma once

#include "ProcessLauncher.h"

namespace tarvelin {

// posix_spawnp in a new session, so the child outlives us and is never waited for by hand
// (SIGCHLD reaping is arranged so no zombie stays).
class PosixProcessLauncher final : public ProcessLauncher {
public:
    bool launchDetached(const std::vector<std::string>& argv) override;
    bool isAvailable(const std::string& program) override;
};

} // namespace tarvelin
