#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// Why the file at `path` cannot serve as the CA file of a TLS connection, in the words after
// its path (texts::caFile*), or none. It must be a regular file this process may read that
// holds at least one certificate in PEM form, as libldap's GnuTLS back end loads it; a file
// that passes may still name a CA that did not issue the server's certificate.
std::optional<std::string> caFileProblem(const std::string& path);

} // namespace tarvelin
