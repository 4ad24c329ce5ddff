#pragma once

#include <string>
#include <vector>

namespace tarvelin {

// Starts programs the operator asked for, without a shell: argv[0] is looked up in PATH and the
// child inherits the current directory. The caller never waits for the child.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // True when the program could be started, detached from this process.
    virtual bool launchDetached(const std::vector<std::string>& argv) = 0;
    // True when `program` names an executable found in PATH (or an executable path).
    virtual bool isAvailable(const std::string& program) = 0;
};

} // namespace tarvelin
