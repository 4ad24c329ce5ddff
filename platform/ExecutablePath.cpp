#include "platform/ExecutablePath.h"

#include "platform/Failure.h"

#include <cerrno>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tarvelin {
namespace {

#ifdef _WIN32
// A file name ends after a backslash, a slash or the colon of a bare drive ("C:ausnahmen.txt").
constexpr std::string_view folderSeparators = "\\/:";
#else
constexpr std::string_view folderSeparators = "/";
#endif

constexpr std::size_t initialPathBytes = 256;
constexpr std::string_view exceptionsFileName = "ausnahmen.txt";

} // namespace

#ifdef _WIN32
std::string executablePath() {
    std::wstring wide(initialPathBytes, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, wide.data(), static_cast<DWORD>(wide.size()));
        if (n == 0)
            throw ioError(static_cast<int>(::GetLastError()), std::string());
        if (n < wide.size()) {
            wide.resize(n);
            break;
        }
        wide.resize(wide.size() * 2);
    }
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                            nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), path.data(),
                          bytes, nullptr, nullptr);
    return path;
}
#else
// The kernel's link names the program file itself, with every symlink of the started path
// resolved; it does not depend on the working directory or on argv[0].
std::string executablePath() {
    static constexpr const char* selfLink = "/proc/self/exe";
    std::string path(initialPathBytes, '\0');
    for (;;) {
        const ssize_t n = ::readlink(selfLink, path.data(), path.size());
        if (n < 0)
            throw ioError(errno, selfLink);
        // readlink truncates silently: only a result shorter than the buffer is complete.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}
#endif

std::string folderOf(const std::string& path) {
    const auto cut = path.find_last_of(folderSeparators);
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string defaultExceptionsPath() {
    return folderOf(executablePath()).append(exceptionsFileName);
}

} // namespace tarvelin
