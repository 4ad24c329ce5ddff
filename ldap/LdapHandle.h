#pragma once

// The pieces the files of LdapConnection share: the handle it owns and the library's
// diagnostic. Only directory/'s own sources include this.

#include "ldap/LdapConnection.h"
#include "ldap/LdapFailure.h"

#include <ldap.h>
#include <string>

namespace tarvelin {

// A directory that does not answer within this time counts as unreachable; a search page may
// take longer on a loaded server.
inline constexpr int connectSeconds = 15;
inline constexpr int operationSeconds = 300;

// The library's or the server's text about the last operation on `ld`, or none.
std::string diagnosticOf(LDAP* ld);

struct LdapHandle {
    LDAP* ld = nullptr;
    LdapContext context;
    ~LdapHandle() {
        if (ld != nullptr)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
    // Throws the operator's failure for `rc` at `step`; `reason` is what the program learnt
    // beside the library's diagnostic (the TLS reasons of a failed handshake).
    [[noreturn]] void fail(LdapStep step, int rc, const std::string& reason = {}) const;
    void set(int option, const void* value, LdapStep step = LdapStep::Connect) const;
};

} // namespace tarvelin
