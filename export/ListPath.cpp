#include "export/ListPath.h"

namespace tarvelin {
namespace {

constexpr char extensionDot = '.';
// The folder separators of both systems and the drive colon, so that Windows-style paths derive
// as they do there; a ":" after the last "." (a time of day in a name) also means the name has
// no extension. None of these bytes occurs inside a multi-byte UTF-8 character.
constexpr std::string_view dotOrSeparator = "./\\:";
constexpr std::string_view listExtension = ".txt";

} // namespace

std::string listPathFor(std::string_view scriptPath) {
    const std::size_t last = scriptPath.find_last_of(dotOrSeparator);
    const bool hasExtension = last != std::string_view::npos && scriptPath[last] == extensionDot;
    std::string listPath(hasExtension ? scriptPath.substr(0, last) : scriptPath);
    listPath.append(listExtension);
    return listPath;
}

std::string besideListPath(std::string_view listPath, std::string_view ending) {
    std::string path(listPath);
    if (listPath.size() > listExtension.size() && listPath.ends_with(listExtension))
        path.resize(path.size() - listExtension.size());
    path.append(ending);
    return path;
}

} // namespace tarvelin
