#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// The password list's path for a script path: the extension (from the last "." of the file name
// on) replaced by ".txt", or ".txt" appended when the file name has none. A "." in a folder name
// never counts. Both "/" and "\" separate folders; a ":" after the last "." (drive colon, time
// of day) also leaves the name without an extension.
std::string listPathFor(std::string_view scriptPath);

// A file that belongs beside the password list at `listPath` (its slips, its failed accounts):
// the list's ".txt" replaced by `ending`, or `ending` appended to a name without it.
std::string besideListPath(std::string_view listPath, std::string_view ending);

} // namespace tarvelin
