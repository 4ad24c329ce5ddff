/*
 * Turns an errno value from a file operation into a Failure of code Io. The error is first sorted
 * into an IoKind, and that kind picks a fixed German text. Only the Other kind shows the raw
 * number.
 */
#include "platform/Failure.h"

#include "platform/FileTexts.h"
#include "platform/PosixIo.h"

#include <cerrno>
#include <sys/stat.h>

namespace tarvelin {
namespace {

bool parentExists(const std::string& path) {
    struct stat st {};
    // True only when the folder part of path, as splitResolved gives it, exists and is a folder; a
    // failing stat counts as absent.
    return ::stat(splitResolved(path).folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

IoKind ioKindFromErrno(int err, const std::string& path) {
    switch (err) {
    case ENOENT:
        // ENOENT is told apart by the parent: an existing folder means only the file is missing
        // (FileNotFound), otherwise the path itself is wrong.
        return parentExists(path) ? IoKind::FileNotFound : IoKind::PathNotFound;
    case ENOTDIR:
        return IoKind::PathNotFound;
    case EMFILE:
    case ENFILE:
        return IoKind::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return IoKind::AccessDenied;
    default:
        return IoKind::Other;
    }
}

Failure ioError(int err, const std::string& path) {
    const IoKind kind = ioKindFromErrno(err, path);
    std::string message;
    switch (kind) {
    case IoKind::FileNotFound:
        message = texts::fileNotFound;
        break;
    case IoKind::PathNotFound:
        message = texts::invalidFileName;
        break;
    case IoKind::TooManyOpenFiles:
        message = texts::tooManyOpenFiles;
        break;
    case IoKind::AccessDenied:
        message = texts::accessDenied;
        break;
    case IoKind::Other:
        message = texts::ioErrorNumbered(err);
        break;
    }
    // Kind and errno travel with the message, so callers can branch without reading the text.
    return Failure(FailureCode::Io, std::move(message), kind, err);
}

} // namespace tarvelin
