#pragma once

#include "directory/DirectoryAccounts.h"
#include "directory/DirectoryLogin.h"
#include "directory/Secret.h"

#include <optional>
#include <string>

namespace tarvelin {

// What the connection dialog is asked for: the accounts to read ("Aus Verzeichnis", with the
// search's fields) or the connection to set the passwords ("Im Verzeichnis setzen", without).
enum class DirectoryPurpose { Read, Apply };

// What the operator chose in the connection dialog. No bind name means Kerberos. The password
// lives only in this object: it is wiped when the choice is destroyed or used. `query` is
// filled for DirectoryPurpose::Read only.
struct DirectoryChoice {
    DirectoryLogin login;
    AccountQuery query;
    Secret password;
};

// The one connection dialog of both commands: nothing when the operator cancels. It opens with
// what the operator typed last (never the password).
class DirectoryDialog {
public:
    virtual ~DirectoryDialog() = default;
    virtual std::optional<DirectoryChoice> run(DirectoryPurpose purpose) = 0;
};

} // namespace tarvelin
