#include "directory/LdapConnection.h"

#include "directory/DirectoryTexts.h"
#include "directory/LdapFailure.h"
#include "directory/Secret.h"

#include <cstring>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ldap.h>
#include <sasl/sasl.h>
#include <utility>

namespace tarvelin {
namespace {

// A directory that does not answer within this time counts as unreachable; a search page may
// take longer on a loaded server.
constexpr int connectSeconds = 15;
constexpr int operationSeconds = 300;
// LDAP_DEBUG_TRACE of OpenLDAP's ldap_log.h, which is not installed.
constexpr int libraryTraceLevel = 1;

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

// The host of `uri` when it is ldaps:// or ldap:// with a host; ldapi:// (a local socket) and
// cldap:// are not this tool's way to a domain controller, and a URI without a host would fall
// back to ldap.conf's. The host is as the URI names it (an IPv6 address without brackets).
std::optional<std::string> acceptedHost(const std::string& uri) {
    LDAPURLDesc* desc = nullptr;
    if (ldap_url_parse(uri.c_str(), &desc) != LDAP_URL_SUCCESS)
        return std::nullopt;
    std::optional<std::string> host;
    if (desc->lud_scheme != nullptr &&
        (std::strcmp(desc->lud_scheme, "ldaps") == 0 ||
         std::strcmp(desc->lud_scheme, "ldap") == 0) &&
        desc->lud_host != nullptr && desc->lud_host[0] != '\0' &&
        uri.find_first_of(" ,") == std::string::npos)
        host = desc->lud_host;
    ldap_free_urldesc(desc);
    return host;
}

// A string option of the library's process-wide settings, which ldap.conf, ~/.ldaprc, ./ldaprc,
// LDAPCONF, LDAPRC and the LDAP* variables filled in at its first use.
std::optional<std::string> globalTlsString(int option) {
    char* value = nullptr;
    if (ldap_get_option(nullptr, option, &value) != LDAP_OPT_SUCCESS || value == nullptr)
        return std::nullopt;
    std::string out = value;
    ldap_memfree(value);
    return out;
}

// The names GnuTLS and OpenSSL give the negotiated protocol; anything else (SSL 3, TLS 1.0 and
// 1.1, a name not known here) is refused.
bool isAcceptedTlsVersion(std::string_view version) {
    for (const std::string_view accepted : {"TLS1.2", "TLS1.3", "TLSv1.2", "TLSv1.3"})
        if (version == accepted)
            return true;
    return false;
}

// GSSAPI asks nothing of the operator; every prompt takes its default (the identity of the
// ticket).
int acceptDefaults(LDAP*, unsigned, void*, void* prompts) {
    for (auto* p = static_cast<sasl_interact_t*>(prompts); p->id != SASL_CB_LIST_END; ++p) {
        p->result = p->defresult != nullptr ? p->defresult : "";
        p->len = static_cast<unsigned>(std::strlen(static_cast<const char*>(p->result)));
    }
    return LDAP_SUCCESS;
}

// OpenLDAP reports every failed TLS handshake as "Connect error" with "(unknown error code)";
// the reason (an untrusted chain, a host name the certificate does not hold) appears only in
// its debug log. While connecting, before any secret exists, that log is taken in here and its
// TLS lines become the diagnostic. The log is process-wide, so one capture runs at a time.
class TlsReasonCapture {
public:
    TlsReasonCapture() {
        s_lines = &m_lines;
        ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, reinterpret_cast<const void*>(&take));
        const int trace = libraryTraceLevel;
        ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &trace);
    }
    TlsReasonCapture(const TlsReasonCapture&) = delete;
    TlsReasonCapture& operator=(const TlsReasonCapture&) = delete;
    ~TlsReasonCapture() {
        const int quiet = 0;
        ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &quiet);
        ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, nullptr);
        s_lines = nullptr;
    }
    // The TLS reasons, without the final "can't connect" line that only repeats the failure.
    std::string reason() const { return m_lines; }

private:
    static void take(const char* line) {
        if (s_lines == nullptr || line == nullptr)
            return;
        std::string_view text(line);
        if (!text.starts_with("TLS: ") || text.starts_with("TLS: can't connect"))
            return;
        while (!text.empty() && (text.back() == '\n' || text.back() == '.'))
            text.remove_suffix(1);
        if (!s_lines->empty())
            *s_lines += "; ";
        s_lines->append(text);
    }
    static inline std::string* s_lines = nullptr;
    std::string m_lines;
};

} // namespace

struct LdapConnection::Handle {
    LDAP* ld = nullptr;
    LdapContext context;
    ~Handle() {
        if (ld != nullptr)
            ldap_unbind_ext_s(ld, nullptr, nullptr);
    }
    [[noreturn]] void fail(LdapStep step, int rc, const std::string& reason = {}) const {
        std::string diagnostic = diagnosticOf(ld);
        if (!reason.empty())
            diagnostic = diagnostic.empty() || diagnostic == "(unknown error code)"
                             ? reason
                             : reason + "; " + diagnostic;
        throw ldapFailure(step, rc, diagnostic, context);
    }
    void set(int option, const void* value, LdapStep step = LdapStep::Connect) const {
        const int rc = ldap_set_option(ld, option, value);
        if (rc != LDAP_OPT_SUCCESS)
            fail(step, rc);
    }
};

LdapConnection::LdapConnection(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle)) {}

LdapConnection::~LdapConnection() = default;

namespace {

struct CertificateOwner {
    gnutls_x509_crt_t crt = nullptr;
    ~CertificateOwner() {
        if (crt != nullptr)
            gnutls_x509_crt_deinit(crt);
    }
};

// Whether the server certificate that the handshake delivered names `host` (RFC 6125 through
// GnuTLS: the DNS names of the subject alternative name, the common name only where there is
// no DNS name; an address against the IP addresses of the SAN). The library's own check obeys
// TLS_REQSAN and puts the local host name in place of "localhost"; this one takes the URI's
// host exactly and no setting.
bool certificateNames(LDAP* ld, const std::string& host) {
    berval der{};
    if (ldap_get_option(ld, LDAP_OPT_X_TLS_PEERCERT, &der) != LDAP_OPT_SUCCESS ||
        der.bv_val == nullptr)
        return false;
    struct DerOwner {
        berval& b;
        ~DerOwner() { ber_memfree(b.bv_val); }
    } ownDer{der};
    CertificateOwner certificate;
    if (gnutls_x509_crt_init(&certificate.crt) != GNUTLS_E_SUCCESS)
        return false;
    const gnutls_datum_t datum{reinterpret_cast<unsigned char*>(der.bv_val),
                               static_cast<unsigned>(der.bv_len)};
    if (gnutls_x509_crt_import(certificate.crt, &datum, GNUTLS_X509_FMT_DER) != GNUTLS_E_SUCCESS)
        return false;
    return gnutls_x509_crt_check_hostname2(certificate.crt, host.c_str(), 0) != 0;
}

std::string negotiatedVersion(LDAP* ld) {
    char* version = nullptr;
    if (ldap_get_option(ld, LDAP_OPT_X_TLS_VERSION, &version) != LDAP_OPT_SUCCESS ||
        version == nullptr)
        return {};
    std::string out = version;
    ldap_memfree(version);
    return out;
}

} // namespace

std::unique_ptr<LdapConnection::Handle> LdapConnection::connect(const DirectoryAddress& address) {
    const std::optional<std::string> host = acceptedHost(address.uri);
    if (!host)
        throw Failure(FailureCode::DirectoryAddress, texts::directoryBadAddress(address.uri));
    auto h = std::make_unique<Handle>();
    h->context.uri = address.uri;
    if (const int rc = ldap_initialize(&h->ld, address.uri.c_str()); rc != LDAP_SUCCESS)
        throw Failure(FailureCode::DirectoryAddress, texts::directoryBadAddress(address.uri));

    const int version = LDAP_VERSION3;
    h->set(LDAP_OPT_PROTOCOL_VERSION, &version);
    // A referral would be followed with a new, unverified connection of the library's making.
    h->set(LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    const timeval connectTimeout{connectSeconds, 0};
    h->set(LDAP_OPT_NETWORK_TIMEOUT, &connectTimeout);
    const timeval operationTimeout{operationSeconds, 0};
    h->set(LDAP_OPT_TIMEOUT, &operationTimeout);

    // The handle took ldap.conf's and LDAPTLS_*'s settings at its creation; whatever they say
    // about checking the certificate, it is demanded here, and TLS 1.2 at least (RFC 8996).
    // The TLS context is made anew so that these settings count. A new context starts without
    // the CA settings, which live only in the library's process-wide options: those are handed
    // on (TLS_CACERT or LDAPTLS_CACERT, TLS_CACERTDIR, TLS_CRLFILE), --ca-file in place of the
    // file. None of them loosens verification.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    h->set(LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    const int minimum = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
    h->set(LDAP_OPT_X_TLS_PROTOCOL_MIN, &minimum);
    const std::optional<std::string> caFile =
        address.caFile ? address.caFile : globalTlsString(LDAP_OPT_X_TLS_CACERTFILE);
    if (caFile)
        h->set(LDAP_OPT_X_TLS_CACERTFILE, caFile->c_str());
    for (const int option : {LDAP_OPT_X_TLS_CACERTDIR, LDAP_OPT_X_TLS_CRLFILE})
        if (const std::optional<std::string> value = globalTlsString(option))
            h->set(option, value->c_str());
    const int clientContext = 0;
    h->set(LDAP_OPT_X_TLS_NEWCTX, &clientContext);

    const bool tlsFromStart = address.uri.compare(0, 8, "ldaps://") == 0;
    {
        TlsReasonCapture capture;
        const int rc =
            tlsFromStart ? ldap_connect(h->ld) : ldap_start_tls_s(h->ld, nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            h->fail(tlsFromStart ? LdapStep::Connect : LdapStep::StartTls, rc, capture.reason());
    }
    // Whatever path was taken, no bind goes over a connection without TLS, an old protocol or
    // a certificate for another host.
    if (ldap_tls_inplace(h->ld) == 0)
        throw Failure(FailureCode::DirectoryUnencrypted,
                      texts::directoryUnencrypted(address.uri, {}));
    if (const std::string negotiated = negotiatedVersion(h->ld); !isAcceptedTlsVersion(negotiated))
        throw Failure(FailureCode::DirectoryTlsVersion,
                      texts::directoryOldTls(address.uri, negotiated));
    if (!certificateNames(h->ld, *host))
        throw Failure(FailureCode::DirectoryHostName,
                      texts::directoryCertificateForOtherHost(*host, address.uri));
    return h;
}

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

SearchPage LdapConnection::searchPage(const SearchRequest& request, const std::string& cookie) {
    Handle& h = *m_handle;
    h.context.base = request.base;

    berval cookieValue{};
    cookieValue.bv_val = const_cast<char*>(cookie.data());
    cookieValue.bv_len = cookie.size();
    LDAPControl* pageControl = nullptr;
    if (const int rc =
            ldap_create_page_control(h.ld, static_cast<ber_int_t>(request.pageSize),
                                     cookie.empty() ? nullptr : &cookieValue, 1, &pageControl);
        rc != LDAP_SUCCESS)
        h.fail(LdapStep::Search, rc);
    struct ControlOwner {
        LDAPControl* c;
        ~ControlOwner() { ldap_control_free(c); }
    } ownControl{pageControl};

    std::vector<char*> attrs;
    for (const std::string& a : request.attributes)
        attrs.push_back(const_cast<char*>(a.c_str()));
    attrs.push_back(nullptr);
    LDAPControl* serverControls[] = {pageControl, nullptr};
    const int scope =
        request.scope == SearchScope::OneLevel ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE;

    LDAPMessage* result = nullptr;
    const int rc =
        ldap_search_ext_s(h.ld, request.base.c_str(), scope, request.filter.c_str(), attrs.data(),
                          0, serverControls, nullptr, nullptr, LDAP_NO_LIMIT, &result);
    struct ResultOwner {
        LDAPMessage* m;
        ~ResultOwner() { ldap_msgfree(m); }
    } ownResult{result};
    // With referrals off, a base the server does not hold answers with a referral: counted
    // below like the continuation references, and never followed.
    if (rc != LDAP_SUCCESS && rc != LDAP_REFERRAL)
        h.fail(LdapStep::Search, rc);

    SearchPage page;
    if (const int references = ldap_count_references(h.ld, result); references > 0)
        page.references = static_cast<std::size_t>(references);
    for (LDAPMessage* e = ldap_first_entry(h.ld, result); e != nullptr;
         e = ldap_next_entry(h.ld, e)) {
        DirectoryEntry entry;
        if (char* dn = ldap_get_dn(h.ld, e)) {
            entry.dn = dn;
            ldap_memfree(dn);
        }
        for (const std::string& name : request.attributes) {
            berval** values = ldap_get_values_len(h.ld, e, name.c_str());
            if (values == nullptr)
                continue;
            DirectoryEntry::Attribute attribute{name, {}};
            for (berval** v = values; *v != nullptr; ++v)
                attribute.values.emplace_back((*v)->bv_val, (*v)->bv_len);
            ldap_value_free_len(values);
            entry.attributes.push_back(std::move(attribute));
        }
        page.entries.push_back(std::move(entry));
    }

    int code = LDAP_SUCCESS;
    char* matched = nullptr;
    char* diagnostic = nullptr;
    char** referrals = nullptr;
    LDAPControl** controls = nullptr;
    const int parsed =
        ldap_parse_result(h.ld, result, &code, &matched, &diagnostic, &referrals, &controls, 0);
    const std::string diagnosticText = diagnostic != nullptr ? diagnostic : "";
    ldap_memfree(matched);
    ldap_memfree(diagnostic);
    std::size_t referralCount = 0;
    for (char** r = referrals; r != nullptr && *r != nullptr; ++r)
        ++referralCount;
    ber_memvfree(reinterpret_cast<void**>(referrals));
    struct ControlsOwner {
        LDAPControl** c;
        ~ControlsOwner() { ldap_controls_free(c); }
    } ownControls{controls};
    if (parsed != LDAP_SUCCESS)
        h.fail(LdapStep::Search, parsed);
    if (code == LDAP_REFERRAL) {
        // The search did not run here; a referral without a URI still is one not followed.
        page.references += referralCount > 0 ? referralCount : 1;
        return page;
    }
    if (code != LDAP_SUCCESS)
        throw ldapFailure(LdapStep::Search, code, diagnosticText, h.context);

    // A server that ignores the control sends everything at once and no cookie: one page.
    if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
        ber_int_t estimate = 0;
        berval next{};
        if (const int prc = ldap_parse_pageresponse_control(h.ld, response, &estimate, &next);
            prc != LDAP_SUCCESS)
            h.fail(LdapStep::Search, prc);
        if (next.bv_val != nullptr) {
            page.cookie.assign(next.bv_val, next.bv_len);
            ber_memfree(next.bv_val);
        }
    }
    return page;
}

// Setting passwords: asynchronous modifies on the one connection, answers taken as they come.

namespace {

// The directory's refusal as the operator reads it: the result's name, then the server's own
// text, which says which rule refused (policy, rights, missing object).
std::string refusalText(int code, const char* diagnostic) {
    std::string text = ldap_err2string(code);
    if (diagnostic != nullptr && diagnostic[0] != '\0') {
        text += ": ";
        text += diagnostic;
    }
    // One line per account in the journal and on the terminal.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

} // namespace

int LdapConnection::sendReset(const std::string& dn, std::string_view unicodePwd, bool mustChange) {
    Handle& h = *m_handle;
    berval pwd{};
    pwd.bv_val = const_cast<char*>(unicodePwd.data());
    pwd.bv_len = unicodePwd.size();
    berval* pwdValues[] = {&pwd, nullptr};
    LDAPMod pwdMod{};
    pwdMod.mod_op = LDAP_MOD_REPLACE | LDAP_MOD_BVALUES;
    pwdMod.mod_type = const_cast<char*>("unicodePwd");
    pwdMod.mod_bvalues = pwdValues;

    char zero[] = "0";
    char* zeroValues[] = {zero, nullptr};
    LDAPMod lastSetMod{};
    lastSetMod.mod_op = LDAP_MOD_REPLACE;
    lastSetMod.mod_type = const_cast<char*>("pwdLastSet");
    lastSetMod.mod_values = zeroValues;

    LDAPMod* mods[] = {&pwdMod, mustChange ? &lastSetMod : nullptr, nullptr};
    int id = 0;
    // The library copies the value into its request buffer before returning.
    if (const int rc = ldap_modify_ext(h.ld, dn.c_str(), mods, nullptr, nullptr, &id);
        rc != LDAP_SUCCESS)
        h.fail(LdapStep::Search, rc);
    return id;
}

std::optional<ResetAnswer> LdapConnection::nextAnswer(bool wait) {
    Handle& h = *m_handle;
    timeval waitTime{wait ? operationSeconds : 0, 0};
    LDAPMessage* result = nullptr;
    const int type = ldap_result(h.ld, LDAP_RES_ANY, LDAP_MSG_ONE, &waitTime, &result);
    if (type == 0) {
        if (!wait)
            return std::nullopt;
        h.fail(LdapStep::Search, LDAP_TIMEOUT);
    }
    if (type < 0) {
        int rc = LDAP_SERVER_DOWN;
        ldap_get_option(h.ld, LDAP_OPT_RESULT_CODE, &rc);
        h.fail(LdapStep::Search, rc == LDAP_SUCCESS ? LDAP_SERVER_DOWN : rc);
    }
    ResetAnswer answer;
    answer.request = ldap_msgid(result);
    int code = LDAP_OTHER;
    char* diagnostic = nullptr;
    const int parsed =
        ldap_parse_result(h.ld, result, &code, nullptr, &diagnostic, nullptr, nullptr, 1);
    if (parsed != LDAP_SUCCESS)
        h.fail(LdapStep::Search, parsed);
    answer.accepted = code == LDAP_SUCCESS;
    if (!answer.accepted)
        answer.message = refusalText(code, diagnostic);
    ldap_memfree(diagnostic);
    return answer;
}

bool LdapConnection::exists(const std::string& dn, std::string& problem) {
    Handle& h = *m_handle;
    char noAttributes[] = "1.1";
    char* attrs[] = {noAttributes, nullptr};
    LDAPMessage* result = nullptr;
    const int rc = ldap_search_ext_s(h.ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0,
                                     nullptr, nullptr, nullptr, 1, &result);
    const bool found = rc == LDAP_SUCCESS && ldap_count_entries(h.ld, result) > 0;
    ldap_msgfree(result);
    if (rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR || rc == LDAP_TIMEOUT)
        h.fail(LdapStep::Search, rc);
    if (!found)
        problem =
            refusalText(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc, diagnosticOf(h.ld).c_str());
    return found;
}

} // namespace tarvelin
