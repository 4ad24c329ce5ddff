#pragma once

#include "directory/DirectoryConnection.h"
#include "directory/LdapConnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvelin {

class Secret;

// How the command line reaches the directory: without a bind name through Kerberos; with one
// by a simple bind whose password comes from the password file or, without one, from the
// terminal.
struct DirectoryLogin {
    DirectoryAddress address;
    std::optional<std::string> bindName;
    std::optional<std::string> passwordFile;
};

// How every login binds: no bind name (none or an empty one) means Kerberos with the operator's
// ticket; a name means a simple bind with the password `password` yields, which is asked for
// only then and wiped after the bind either way.
std::unique_ptr<LdapConnection> bindLogin(const DirectoryAddress& address,
                                          const std::string& bindName,
                                          const std::function<Secret()>& password);

std::unique_ptr<DirectoryConnection> openDirectory(const DirectoryLogin& login);

// The same connection, also for setting passwords.
std::unique_ptr<LdapConnection> openLdap(const DirectoryLogin& login);
// The window's way: `bindLogin` with `password`, which is wiped afterwards either way.
std::unique_ptr<DirectoryConnection>
openChosenDirectory(const DirectoryAddress& address, const std::string& bindName, Secret& password);

} // namespace tarvelin
