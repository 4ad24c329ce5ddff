#pragma once

#include <string>

namespace tarvelin {

// The full path of the running executable, symlinks resolved (so an installed link in bin/
// leads to the real program folder).
std::string executablePath();

// `path` cut after its last "/" (the folder with its trailing separator); empty if none.
std::string folderOf(const std::string& path);

// The exceptions file beside the running executable.
std::string defaultExceptionsPath();

} // namespace tarvelin
