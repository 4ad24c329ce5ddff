#pragma once

// tarvelin-batch run as its users run it: a child process with its own standard streams,
// killed when it does not end in time, so a hang fails its test instead of the whole suite.

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvelin::testing {

struct RunResult {
    bool exited = false;
    int status = -1; // exit status when exited
    int signal = 0;  // the signal that ended it, if one did
    bool timedOut = false;
    std::string out;
    std::string err;
};

// How a failed expectation shows the run.
std::ostream& operator<<(std::ostream& os, const RunResult& r);

struct RunOptions {
    // Standard output goes there instead of being captured (for example /dev/full).
    std::optional<std::filesystem::path> stdoutFile;
    // Runs in the C locale, so the folded byte order of the lines is known.
    bool cLocale = false;
    // Long enough for a million lines under the sanitizers; a run still going then is a hang.
    std::chrono::seconds timeout{180};
};

// Runs the batch program built with the tests; the captured output passes through files in
// `captureDir`, which are removed again.
RunResult runBatch(const std::vector<std::string>& args, const std::filesystem::path& captureDir,
                   const RunOptions& options = {});

} // namespace tarvelin::testing
