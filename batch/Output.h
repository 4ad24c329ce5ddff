#pragma once

#include <cerrno>
#include <ostream>
#include <string>

namespace tarvelin {

enum BatchExitStatus { BatchSuccess = 0, BatchFailed = 1, BatchUsageError = 2 };

// A failure's text on standard error, as the window's failure box words it; returns BatchFailed.
int reportFailure(std::ostream& err, const std::string& message);

// The failure of writing to standard output, by its error number; returns BatchFailed.
int reportOutputFailure(std::ostream& err, int error);

// Everything written to standard output must arrive (a full disk, a closed pipe): a caller must
// never take a cut list or text for the whole. `write` puts the text into `out`; a failure is
// reported with the number of the write that failed.
template <class Write> int writeOutput(std::ostream& out, std::ostream& err, Write&& write) {
    errno = 0;
    write();
    out.flush();
    if (out)
        return BatchSuccess;
    return reportOutputFailure(err, errno != 0 ? errno : EIO);
}

} // namespace tarvelin
