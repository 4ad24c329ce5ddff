/*
 * Writes failure texts to the error stream in the failure box's wording; both functions return
 * BatchFailed, exit status 1.
 */
#include "batch/Output.h"

#include "messages/SharedTexts.h"
#include "platform/FileTexts.h"

namespace tarvelin {

int reportFailure(std::ostream& err, const std::string& message) {
    err << texts::failureBoxText(message) << '\n';
    return BatchFailed;
}

int reportOutputFailure(std::ostream& err, int error) {
    return reportFailure(err, texts::ioErrorNumbered(error));
}

} // namespace tarvelin
