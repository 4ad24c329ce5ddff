#include "platform/LoadedModule.h"

#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/FileTexts.h"

#include <cerrno>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace tarvelin {
namespace {

// Below the program's folder, so that a packaging tool takes no module for a library of the
// system's search path (Debian's would run ldconfig for a shared object in lib/tarvelin/).
constexpr const char* moduleFolder = "modules/";

} // namespace

const void* loadModuleTable(const char* fileName, const char* entry, std::uint32_t version) {
    const std::string path = folderOf(executablePath()).append(moduleFolder).append(fileName);
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
        throw Failure(FailureCode::ModuleUnusable, texts::moduleMissing(path));
    // The same path again gives the handle of the first load, so a module is mapped once.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        throw Failure(FailureCode::ModuleUnusable,
                      texts::moduleUnusable(path, reason != nullptr ? reason : ""));
    }
    using Entry = const void* (*)();
    // POSIX guarantees that a function's address survives the round trip through void*.
    const auto function = reinterpret_cast<Entry>(::dlsym(handle, entry));
    if (function == nullptr) {
        ::dlclose(handle);
        throw Failure(FailureCode::ModuleUnusable,
                      texts::moduleUnusable(path, texts::moduleEntryMissing(entry)));
    }
    const void* table = function();
    const std::uint32_t found = table != nullptr ? *static_cast<const std::uint32_t*>(table) : 0;
    if (found != version) {
        ::dlclose(handle);
        throw Failure(FailureCode::ModuleUnusable,
                      texts::moduleUnusable(path, texts::moduleVersion(found, version)));
    }
    return table;
}

} // namespace tarvelin
