#pragma once

#include "directory/DirectoryConnection.h"
#include "directory/PasswordDirectory.h"

namespace tarvelin {

// One open, encrypted and bound connection that both reads accounts and sets passwords: what
// the one door of DirectoryLogin.h opens, so that its callers know only the interfaces.
class Directory : public DirectoryConnection, public PasswordDirectory {};

} // namespace tarvelin
