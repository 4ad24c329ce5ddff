#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// Where the directory is and whom to trust. The CA file takes the place of the one libldap's
// configuration names (LDAPTLS_CACERT, TLS_CACERT of ldap.conf or ldaprc), which counts
// without it; there is no way to switch verification off. The one that counts must be a
// readable file with a PEM certificate, else connecting fails with DirectoryCaFile before any
// connection is made.
struct DirectoryAddress {
    std::string uri;                   // ldaps://host[:port] or ldap://host[:port]
    std::optional<std::string> caFile; // PEM file of the CA that issued the server certificate
};

} // namespace tarvelin
