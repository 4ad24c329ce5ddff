#include "directory/DirectoryLogin.h"

#include "directory/DirectoryTexts.h"
#include "directory/LdapConnection.h"
#include "directory/Secret.h"

#include <utility>

namespace tarvelin {

std::unique_ptr<Directory> bindLogin(const DirectoryAddress& address, const std::string& bindName,
                                     const std::function<Secret()>& password) {
    if (bindName.empty())
        return LdapConnection::bindKerberos(address);
    Secret secret = password();
    return LdapConnection::bindSimple(address, bindName, secret);
}

std::unique_ptr<DirectoryConnection> openDirectory(const DirectoryLogin& login) {
    return openLdap(login);
}

std::unique_ptr<Directory> openLdap(const DirectoryLogin& login) {
    // The command line refuses an empty --bind, so an empty name here is none.
    const std::string bindName = login.bindName.value_or(std::string());
    return bindLogin(login.address, bindName, [&] {
        return login.passwordFile ? readPasswordFile(*login.passwordFile)
                                  : readPasswordFromTerminal(texts::passwordPrompt(bindName));
    });
}

std::unique_ptr<Directory> openLogin(const DirectoryLogin& login, Secret& typedPassword) {
    // Taken over at once, so the caller's copy is empty whatever the bind does.
    Secret taken(std::move(typedPassword));
    return bindLogin(login.address, login.bindName.value_or(std::string()),
                     [&] { return std::move(taken); });
}

} // namespace tarvelin
