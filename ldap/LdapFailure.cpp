/*
 * Turns libldap result codes and diagnostic texts into the operator's Failure and into one-line
 * answer texts. ldapFailure sorts a result first by whether its code is a connection-type code,
 * then by the step it came from, and looks for substrings in the diagnostic with the helpers of
 * the anonymous namespace. passwordAnswerText joins a German reason from passwordRefusalReason
 * with the flattened directoryAnswerText.
 */
#include "ldap/LdapFailure.h"

#include "directory/DirectoryTexts.h"

#include <ldap.h>

namespace tarvelin {
namespace {

bool mentions(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// OpenLDAP reports a failed handshake as a connect error and puts the TLS library's reason
// into the diagnostic text; these are the reasons of its GnuTLS and OpenSSL back ends.
bool isHostMismatch(std::string_view diagnostic) {
    // Both words must appear, or the one exact phrase; a text with "hostname" alone is not counted
    // as a mismatch.
    return (mentions(diagnostic, "hostname") && mentions(diagnostic, "does not match")) ||
           mentions(diagnostic, "Hostname mismatch");
}

bool isUntrusted(std::string_view diagnostic) {
    // Broad on purpose: a host-mismatch text may also say "certificate", which is why ldapFailure
    // tests isHostMismatch first.
    return mentions(diagnostic, "certificate") || mentions(diagnostic, "Certificate") ||
           mentions(diagnostic, "cert ") || mentions(diagnostic, "issuer") ||
           mentions(diagnostic, "untrusted") || mentions(diagnostic, "not trusted");
}

// The diagnostic, or where there is none (the library's own refusals) the result's name.
std::string_view orLibraryText(int rc, std::string_view diagnostic) {
    return diagnostic.empty() ? std::string_view(ldap_err2string(rc)) : diagnostic;
}

// Active Directory's and Samba's extended error for a password its policy refuses (length,
// complexity, history), sent with constraintViolation or unwillingToPerform.
bool isPolicyRefusal(std::string_view diagnostic) {
    // Matched anywhere in the text and in either case of the hex digits, so the code may sit
    // inside a longer server message.
    for (const std::string_view form : {"0000052D", "0000052d"})
        if (mentions(diagnostic, form))
            return true;
    return false;
}

std::string_view passwordRefusalReason(int rc, std::string_view diagnostic) {
    // Only the result code picks the reason; any code not listed, LDAP_OTHER included, gets the
    // general refusal.
    switch (rc) {
    case LDAP_NO_SUCH_OBJECT:
        return texts::passwordNoSuchAccount;
    case LDAP_INSUFFICIENT_ACCESS:
        return texts::passwordNoRight;
    case LDAP_CONSTRAINT_VIOLATION:
        return isPolicyRefusal(diagnostic) ? texts::passwordAgainstPolicy
                                           : texts::passwordConstraint;
    case LDAP_UNWILLING_TO_PERFORM:
        return isPolicyRefusal(diagnostic) ? texts::passwordAgainstPolicy
                                           : texts::passwordUnwilling;
    case LDAP_INVALID_DN_SYNTAX:
        return texts::passwordBadDn;
    default:
        return texts::passwordRefused;
    }
}

} // namespace

Failure ldapFailure(LdapStep step, int rc, std::string_view diagnostic,
                    const LdapContext& context) {
    const std::string_view uri = context.uri;
    // Connection-type codes are sorted by the diagnostic before the step counts: a mismatch wins
    // over an untrusted certificate, and both win over StartTls.
    if (rc == LDAP_CONNECT_ERROR || rc == LDAP_SERVER_DOWN || rc == LDAP_TIMEOUT) {
        if (isHostMismatch(diagnostic))
            return Failure(FailureCode::DirectoryHostName,
                           texts::directoryHostMismatch(uri, diagnostic));
        if (isUntrusted(diagnostic))
            return Failure(FailureCode::DirectoryUntrusted,
                           texts::directoryUntrusted(uri, context.caFile,
                                                     context.caOrigin == CaOrigin::Configuration,
                                                     diagnostic));
        // A connect error at StartTls without certificate words means the upgrade failed;
        // LDAP_SERVER_DOWN or LDAP_TIMEOUT at that step count as unreachable instead.
        if (step == LdapStep::StartTls && rc == LDAP_CONNECT_ERROR)
            return Failure(FailureCode::DirectoryUnencrypted,
                           texts::directoryUnencrypted(uri, diagnostic));
        return Failure(FailureCode::DirectoryUnreachable,
                       texts::directoryUnreachable(uri, diagnostic));
    }
    // Any non-connection code at StartTls is still an encryption failure, with the result's name
    // when the diagnostic is empty.
    if (step == LdapStep::StartTls)
        return Failure(FailureCode::DirectoryUnencrypted,
                       texts::directoryUnencrypted(uri, orLibraryText(rc, diagnostic)));
    // Wrong credentials are only named so for a simple bind; at the Kerberos step the same code
    // falls to the next case.
    if (rc == LDAP_INVALID_CREDENTIALS && step == LdapStep::BindSimple)
        return Failure(FailureCode::DirectoryCredentials,
                       texts::directoryWrongCredentials(context.bindName, diagnostic));
    if (step == LdapStep::BindKerberos)
        return Failure(FailureCode::DirectoryKerberos,
                       texts::directoryKerberosFailed(orLibraryText(rc, diagnostic)));
    if (rc == LDAP_NO_SUCH_OBJECT && step == LdapStep::Search)
        return Failure(FailureCode::DirectoryNoSuchBase,
                       texts::directoryNoSuchBase(context.base, diagnostic));
    // A malformed base names no object either; the library refuses a malformed filter itself
    // (without a diagnostic), the server one it cannot evaluate.
    if (rc == LDAP_INVALID_DN_SYNTAX && step == LdapStep::Search)
        return Failure(FailureCode::DirectoryNoSuchBase,
                       texts::directoryBadBase(context.base, orLibraryText(rc, diagnostic)));
    // The step check keeps a filter error from a password modify, which is also reported at
    // Search, from naming the search filter.
    if ((rc == LDAP_FILTER_ERROR || rc == LDAP_INAPPROPRIATE_MATCHING) && step == LdapStep::Search)
        return Failure(FailureCode::DirectoryFilter,
                       texts::directoryBadFilter(context.filter, orLibraryText(rc, diagnostic)));
    // Fallback for every other combination, with the result's name always given and the diagnostic
    // passed as it is, possibly empty.
    return Failure(FailureCode::DirectoryOther,
                   texts::directoryFailed(ldap_err2string(rc), diagnostic));
}

std::string directoryAnswerText(int rc, std::string_view diagnostic) {
    std::string text = ldap_err2string(rc);
    if (!diagnostic.empty()) {
        text += ": ";
        text.append(diagnostic);
    }
    // A multi-line diagnostic "a\nb\n" becomes "<name>: a b " here and loses its trailing blank
    // below, giving one journal line.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    // Only trailing blanks are removed; leading or inner blanks stay.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::string passwordAnswerText(int rc, std::string_view diagnostic) {
    return texts::passwordAnswer(passwordRefusalReason(rc, diagnostic),
                                 directoryAnswerText(rc, diagnostic));
}

} // namespace tarvelin
