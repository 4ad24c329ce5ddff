#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// Where the directory is and whom to trust. The CA file takes the place of the one libldap's
// configuration names (LDAPTLS_CACERT, TLS_CACERT of ldap.conf or ldaprc), which counts
// without it; there is no way to switch verification off.
struct DirectoryAddress {
    std::string uri;                   // ldaps://host[:port] or ldap://host[:port]
    std::optional<std::string> caFile; // PEM file of the CA that issued the server certificate
};

} // namespace tarvelin
