#include "ldap/LdapConnection.h"

#include "directory/DirectoryTexts.h"
#include "directory/Secret.h"
#include "ldap/LdapFailure.h"
#include "ldap/LdapHandle.h"

#include <cstring>
#include <ldap.h>
#include <sasl/sasl.h>
#include <utility>

// The handle and the binds. The connection's other jobs live beside this file: the TLS set-up
// and its checks in LdapTls.cpp, the paged search in LdapSearch.cpp, the password resets in
// LdapPasswords.cpp.

namespace tarvelin {

std::string diagnosticOf(LDAP* ld) {
    char* text = nullptr;
    std::string out;
    if (ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &text) == LDAP_OPT_SUCCESS &&
        text != nullptr) {
        out = text;
        ldap_memfree(text);
    }
    return out;
}

void LdapHandle::fail(LdapStep step, int rc, const std::string& reason) const {
    std::string diagnostic = diagnosticOf(ld);
    if (!reason.empty())
        diagnostic = diagnostic.empty() || diagnostic == "(unknown error code)"
                         ? reason
                         : reason + "; " + diagnostic;
    throw ldapFailure(step, rc, diagnostic, context);
}

void LdapHandle::set(int option, const void* value, LdapStep step) const {
    const int rc = ldap_set_option(ld, option, value);
    if (rc != LDAP_OPT_SUCCESS)
        fail(step, rc);
}

LdapConnection::LdapConnection(std::unique_ptr<LdapHandle> handle)
    : m_handle(std::move(handle)) {}

LdapConnection::~LdapConnection() = default;

namespace {

// GSSAPI asks nothing of the operator; every prompt takes its default (the identity of the
// ticket).
int acceptDefaults(LDAP*, unsigned, void*, void* prompts) {
    for (auto* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
        p->result = p->defresult != nullptr ? p->defresult : "";
        p->len = static_cast<unsigned>(std::strlen(static_cast<const char*>(p->result)));
    }
    return LDAP_SUCCESS;
}

} // namespace

std::unique_ptr<LdapConnection> LdapConnection::bindKerberos(const DirectoryAddress& address) {
    // Active Directory and Samba refuse GSSAPI signing or sealing inside TLS ("sign/seal on a
    // connection on which TLS or SSL is in effect", "Sign or Seal are not allowed if TLS is
    // used"), while other servers may want it. The first bind takes the library's default;
    // only a refusal naming TLS is answered by a second connection whose SASL adds no layer of
    // its own, since TLS already protects it.
    for (const bool saslLayer : {true, false}) {
        auto h = connect(address);
        // The service ticket is asked for the host as the URI names it, not for what a reverse
        // lookup of its address gives ("localhost" for a loopback address), as `ldapsearch -N`
        // does: the name the operator gave is the one the certificate was checked against.
        h->set(LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON, LdapStep::BindKerberos);
        if (!saslLayer)
            h->set(LDAP_OPT_X_SASL_SECPROPS, "maxssf=0", LdapStep::BindKerberos);
        const int rc = ldap_sasl_interactive_bind_s(h->ld, nullptr, "GSSAPI", nullptr, nullptr,
                                                    LDAP_SASL_QUIET, acceptDefaults, nullptr);
        if (rc == LDAP_SUCCESS)
            return std::unique_ptr<LdapConnection>(new LdapConnection(std::move(h)));
        if (!saslLayer || diagnosticOf(h->ld).find("TLS") == std::string::npos)
            h->fail(LdapStep::BindKerberos, rc);
    }
    throw Failure(FailureCode::DirectoryKerberos, texts::directoryKerberosFailed({}));
}

std::unique_ptr<LdapConnection> LdapConnection::bindSimple(const DirectoryAddress& address,
                                                           const std::string& name,
                                                           Secret& password) {
    // The password is wiped whether connecting or binding fails or succeeds.
    struct WipeAtEnd {
        Secret& secret;
        ~WipeAtEnd() { secret.wipe(); }
    } wipe{password};
    if (password.empty())
        throw Failure(FailureCode::PasswordSource, texts::passwordEmpty());
    auto h = connect(address);
    h->context.bindName = name;
    berval credentials{};
    credentials.bv_val = const_cast<char*>(password.view().data());
    credentials.bv_len = password.view().size();
    const int rc = ldap_sasl_bind_s(h->ld, name.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                                    nullptr, nullptr);
    if (rc != LDAP_SUCCESS)
        h->fail(LdapStep::BindSimple, rc);
    return std::unique_ptr<LdapConnection>(new LdapConnection(std::move(h)));
}

} // namespace tarvelin
