/*
 * Turns an LDAP result code, the step at which it came and the library's diagnostic text into a
 * Failure with a text for the operator. Connection-level codes are sorted first by what the
 * diagnostic mentions, then by step. Other codes are sorted by step and code, and a general
 * failure is the last resort.
 */
#include "directory/LdapFailure.h"

#include "directory/DirectoryTexts.h"

#include <ldap.h>

namespace tarvelin {
namespace {

// Plain, case-sensitive substring test, so each reason below is listed in every spelling it should
// match.
bool mentions(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// OpenLDAP reports a failed handshake as a connect error and puts the TLS library's reason
// into the diagnostic text; these are the reasons of its GnuTLS and OpenSSL back ends.
bool isHostMismatch(std::string_view diagnostic) {
    // The first form needs both phrases anywhere in the text; the second is a single phrase.
    return (mentions(diagnostic, "hostname") && mentions(diagnostic, "does not match")) ||
           mentions(diagnostic, "Hostname mismatch");
}

// Broad on purpose: any mention of a certificate or issuer counts, which is why ldapFailure asks
// isHostMismatch first and a diagnostic matching both reads as a host mismatch.
bool isUntrusted(std::string_view diagnostic) {
    return mentions(diagnostic, "certificate") || mentions(diagnostic, "Certificate") ||
           mentions(diagnostic, "cert ") || mentions(diagnostic, "issuer") ||
           mentions(diagnostic, "untrusted") || mentions(diagnostic, "not trusted");
}

} // namespace

Failure ldapFailure(LdapStep step, int rc, std::string_view diagnostic,
                    const LdapContext& context) {
    const std::string_view uri = context.uri;
    // Only these three codes carry a handshake reason in the diagnostic, so only they are sorted
    // by its text.
    if (rc == LDAP_CONNECT_ERROR || rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT) {
        if (isHostMismatch(diagnostic))
            return Failure(FailureCode::DirectoryHostName,
                           texts::directoryHostMismatch(uri, diagnostic));
        if (isUntrusted(diagnostic))
            return Failure(FailureCode::DirectoryUntrusted,
                           texts::directoryUntrusted(uri, diagnostic));
        // A StartTLS connect error whose text names no certificate reason means encryption was not
        // set up, rather than an unreachable server.
        if (step == LdapStep::StartTls && rc == LDAP_CONNECT_ERROR)
            return Failure(FailureCode::DirectoryUnencrypted,
                           texts::directoryUnencrypted(uri, diagnostic));
        return Failure(FailureCode::DirectoryUnreachable,
                       texts::directoryUnreachable(uri, diagnostic));
    }
    // Every other code at StartTLS also counts as unencrypted; an empty diagnostic is replaced by
    // the library's text for the code.
    if (step == LdapStep::StartTls)
        return Failure(FailureCode::DirectoryUnencrypted,
                       texts::directoryUnencrypted(uri, diagnostic.empty()
                                                            ? std::string_view(ldap_err2string(rc))
                                                            : diagnostic));
    // Invalid credentials are the operator's fault only at a simple bind; at a Kerberos bind the
    // next case reports them.
    if (rc == LDAP_INVALID_CREDENTIALS && step == LdapStep::BindSimple)
        return Failure(FailureCode::DirectoryCredentials,
                       texts::directoryWrongCredentials(context.bindName, diagnostic));
    if (step == LdapStep::BindKerberos)
        return Failure(FailureCode::DirectoryKerberos,
                       texts::directoryKerberosFailed(diagnostic.empty()
                                                          ? std::string_view(ldap_err2string(rc))
                                                          : diagnostic));
    // A missing object during a search can only be the configured base, so the text names
    // context.base.
    if (rc == LDAP_NO_SUCH_OBJECT && step == LdapStep::Search)
        return Failure(FailureCode::DirectoryNoSuchBase,
                       texts::directoryNoSuchBase(context.base, diagnostic));
    // Fallback for every remaining code and step: the code's library text plus the diagnostic.
    return Failure(FailureCode::DirectoryOther,
                   texts::directoryFailed(ldap_err2string(rc), diagnostic));
}

} // namespace tarvelin
