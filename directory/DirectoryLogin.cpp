#include "directory/DirectoryLogin.h"

#include "directory/DirectoryTexts.h"
#include "directory/LdapModule.h"
#include "directory/Secret.h"
#include "platform/Failure.h"
#include "platform/LoadedModule.h"

#include <utility>

namespace tarvelin {
namespace {

// Loaded on the first connection only: a run that reaches no directory never maps libldap and
// GnuTLS.
const LdapModule& ldapModule() {
    static const LdapModule& module = loadModule<LdapModule>();
    return module;
}

} // namespace

std::unique_ptr<Directory> bindLogin(const DirectoryAddress& address, const std::string& bindName,
                                     const std::function<Secret()>& password) {
    const LdapModule& ldap = ldapModule();
    if (bindName.empty())
        return ldap.bindKerberos(address);
    Secret secret = password();
    return ldap.bindSimple(address, bindName, secret);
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

DirectoryDefaults configuredDefaults() {
    // Only a starting point for the dialog: without the module nothing is configured, and the
    // connection itself then reports the module's failure.
    try {
        return ldapModule().configuredDefaults();
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::ModuleUnusable)
            throw;
        return {};
    }
}

} // namespace tarvelin
