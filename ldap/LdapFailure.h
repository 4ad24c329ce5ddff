#pragma once

#include "platform/Failure.h"

#include <string>
#include <string_view>

namespace tarvelin {

// What the connection was doing when the library answered with an error; the same result code
// means different things at different steps (a connect error while binding is still the TLS
// handshake, which OpenLDAP defers to the first operation).
enum class LdapStep { Connect, StartTls, BindSimple, BindKerberos, Search };

// Where the CA file that counts came from: the operator (--ca-file, the window's field), or
// libldap's configuration (TLS_CACERT, LDAPTLS_CACERT); none when neither names one.
enum class CaOrigin { None, Given, Configuration };

struct LdapContext {
    std::string uri;
    std::string bindName;
    std::string base;
    std::string filter;
    std::string caFile;
    CaOrigin caOrigin = CaOrigin::None;
};

// The operator's failure for result code `rc` with the library's or the server's diagnostic
// text at `step`.
Failure ldapFailure(LdapStep step, int rc, std::string_view diagnostic, const LdapContext& context);

// The directory's own words for result code `rc`: the result's name, then the server's
// diagnostic, on one line (a line per account in the journal and on the terminal).
std::string directoryAnswerText(int rc, std::string_view diagnostic);

// The message of one refused password reset, the same in the window's table, the batch's
// report and the journal: a German reason for the directory's common answers (no such object,
// no right, the password policy, another constraint), then directoryAnswerText in parentheses.
std::string passwordAnswerText(int rc, std::string_view diagnostic);

} // namespace tarvelin
