#pragma once

#include "directory/DirectoryAccounts.h"
#include "directory/LdapConnection.h"
#include "directory/Secret.h"

#include <optional>
#include <string>

namespace tarvelin {

// What the operator chose in the directory dialog. An empty bind name means Kerberos. The
// password lives only in this object: it is wiped when the choice is destroyed or used.
struct DirectoryChoice {
    DirectoryAddress address;
    AccountQuery query;
    std::string bindName;
    Secret password;
};

// The dialog "Aus Verzeichnis": nothing when the operator cancels.
class DirectoryDialog {
public:
    virtual ~DirectoryDialog() = default;
    virtual std::optional<DirectoryChoice> run() = 0;
};

} // namespace tarvelin
