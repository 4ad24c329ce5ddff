#pragma once

#include "directory/DirectoryConnection.h"
#include "directory/LdapConnection.h"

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

std::unique_ptr<DirectoryConnection> openDirectory(const DirectoryLogin& login);

// The same connection, also for setting passwords.
std::unique_ptr<LdapConnection> openLdap(const DirectoryLogin& login);
// The window's way: Kerberos when `bindName` is empty, else a simple bind with `password`,
// which is wiped afterwards either way.
std::unique_ptr<DirectoryConnection>
openChosenDirectory(const DirectoryAddress& address, const std::string& bindName, Secret& password);

} // namespace tarvelin
