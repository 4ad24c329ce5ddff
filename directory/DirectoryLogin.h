#pragma once

#include "directory/Directory.h"
#include "directory/DirectoryAddress.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvelin {

class Secret;

// How an operator reaches the directory: without a bind name through Kerberos; with one by a
// simple bind. The command line's password comes from the password file or, without one, from
// the terminal; the window's is typed in its connection dialog.
struct DirectoryLogin {
    DirectoryAddress address;
    std::optional<std::string> bindName;
    std::optional<std::string> passwordFile;
};

// How every login binds: no bind name (none or an empty one) means Kerberos with the operator's
// ticket; a name means a simple bind with the password `password` yields, which is asked for
// only then and wiped after the bind either way. The connection is the module ldap/, loaded on
// the first call before any password is asked for (a Failure of code ModuleUnusable when it is
// missing or not this build's).
std::unique_ptr<Directory> bindLogin(const DirectoryAddress& address, const std::string& bindName,
                                     const std::function<Secret()>& password);

std::unique_ptr<DirectoryConnection> openDirectory(const DirectoryLogin& login);

// The same connection, also for setting passwords.
std::unique_ptr<Directory> openLdap(const DirectoryLogin& login);

// The window's door, for reading and for setting alike: `login` with the password typed in its
// dialog instead of a file or the terminal. The password is taken over at once and wiped after
// the bind either way.
std::unique_ptr<Directory> openLogin(const DirectoryLogin& login, Secret& typedPassword);

// What libldap's own configuration (ldap.conf, LDAPCONF, ~/.ldaprc, ./ldaprc, LDAPRC and the
// LDAP* variables) names, as a starting point for a dialog that has nothing remembered: the
// first URI, the search base and the CA file. Empty where it names none, and all empty without
// the module ldap/.
struct DirectoryDefaults {
    std::string uri;
    std::string base;
    std::string caFile;
};
DirectoryDefaults configuredDefaults();

} // namespace tarvelin
