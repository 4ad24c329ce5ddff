#pragma once

#include "platform/Failure.h"

#include <string>
#include <string_view>

namespace tarvelin {

// What the connection was doing when the library answered with an error; the same result code
// means different things at different steps (a connect error while binding is still the TLS
// handshake, which OpenLDAP defers to the first operation).
enum class LdapStep { Connect, StartTls, BindSimple, BindKerberos, Search };

struct LdapContext {
    std::string uri;
    std::string bindName;
    std::string base;
};

// The operator's failure for result code `rc` with the library's or the server's diagnostic
// text at `step`.
Failure ldapFailure(LdapStep step, int rc, std::string_view diagnostic, const LdapContext& context);

} // namespace tarvelin
