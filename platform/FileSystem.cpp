/*
 * Decides whether writing one path would overwrite another. Equal names are checked first, then
 * device and inode; a path whose lookup throws a Failure counts as no file.
 */
#include "platform/FileSystem.h"

#include "platform/Failure.h"

namespace tarvelin {
namespace {

std::optional<FileIdentity> identityOrNothing(FileReading& files, const std::string& path) {
    try {
        return files.identify(path);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace

bool wouldReplace(FileReading& files, const std::string& output, const std::string& input) {
    // An empty input never matches, not even an empty output.
    if (input.empty())
        return false;
    return output == input ||
           sameFile(identityOrNothing(files, output), identityOrNothing(files, input));
}

} // namespace tarvelin
