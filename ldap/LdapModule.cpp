#include "directory/LdapModule.h"

#include "directory/DirectoryLogin.h"
#include "ldap/LdapConnection.h"

#include <ldap.h>

namespace tarvelin {
namespace {

// One of libldap's global string options, read as its configuration files set it.
std::string globalOption(int option) {
    char* value = nullptr;
    if (ldap_get_option(nullptr, option, &value) != LDAP_OPT_SUCCESS || value == nullptr)
        return {};
    std::string out(value);
    ldap_memfree(value);
    return out;
}

DirectoryDefaults libraryDefaults() {
    DirectoryDefaults defaults;
    // URI may list several servers, separated by blanks or commas: the dialog takes the first.
    const std::string uris = globalOption(LDAP_OPT_URI);
    defaults.uri = uris.substr(0, uris.find_first_of(" \t,"));
    defaults.base = globalOption(LDAP_OPT_DEFBASE);
    defaults.caFile = globalOption(LDAP_OPT_X_TLS_CACERTFILE);
    return defaults;
}

std::unique_ptr<Directory> bindKerberos(const DirectoryAddress& address) {
    return LdapConnection::bindKerberos(address);
}

std::unique_ptr<Directory> bindSimple(const DirectoryAddress& address, const std::string& name,
                                      Secret& password) {
    return LdapConnection::bindSimple(address, name, password);
}

constexpr LdapModule table{LdapModule::currentVersion, bindKerberos, bindSimple, libraryDefaults};

} // namespace
} // namespace tarvelin

extern "C" [[gnu::visibility("default")]] const void* tarvelin_ldap_module() {
    return &tarvelin::table;
}
