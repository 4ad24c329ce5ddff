#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tarvelin {

class Directory;
struct DirectoryAddress;
struct DirectoryDefaults;
class Secret;

// The module that holds the connection on libldap and GnuTLS (ldap/, loaded by the door of
// DirectoryLogin.h through platform/LoadedModule.h): a run that reaches no directory never maps
// those libraries.
struct LdapModule {
    static constexpr const char* fileName = "libtarvelin-ldap.so";
    static constexpr const char* entry = "tarvelin_ldap_module";
    // Raised whenever a member is added or a signature changes.
    static constexpr std::uint32_t currentVersion = 1;

    std::uint32_t version;
    // Connects and binds with SASL GSSAPI, using the operator's Kerberos ticket.
    std::unique_ptr<Directory> (*bindKerberos)(const DirectoryAddress& address);
    // Connects and binds as `name`; `password` is wiped once the bind has been answered.
    std::unique_ptr<Directory> (*bindSimple)(const DirectoryAddress& address,
                                             const std::string& name, Secret& password);
    // configuredDefaults of DirectoryLogin.h.
    DirectoryDefaults (*configuredDefaults)();
};

} // namespace tarvelin
