#pragma once

#include "DirectoryConnection.h"
#include "LdapConnection.h"

#include <memory>
#include <optional>
#include <string>

namespace tarvelin {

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

} // namespace tarvelin
