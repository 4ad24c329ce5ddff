#include "directory/DirectoryLogin.h"

#include "directory/Secret.h"
#include "platform/Texts.h"

namespace tarvelin {

std::unique_ptr<DirectoryConnection> openDirectory(const DirectoryLogin& login) {
    return openLdap(login);
}

std::unique_ptr<LdapConnection> openLdap(const DirectoryLogin& login) {
    if (!login.bindName)
        return LdapConnection::bindKerberos(login.address);
    Secret password = login.passwordFile
                          ? readPasswordFile(*login.passwordFile)
                          : readPasswordFromTerminal(texts::passwordPrompt(*login.bindName));
    return LdapConnection::bindSimple(login.address, *login.bindName, password);
}

std::unique_ptr<DirectoryConnection> openChosenDirectory(const DirectoryAddress& address,
                                                         const std::string& bindName,
                                                         Secret& password) {
    if (bindName.empty()) {
        password.wipe();
        return LdapConnection::bindKerberos(address);
    }
    return LdapConnection::bindSimple(address, bindName, password);
}

} // namespace tarvelin
