#include "directory/DirectoryTexts.h"
#include "ldap/CaFile.h"
#include "ldap/LdapConnection.h"
#include "ldap/LdapHandle.h"

#include <cstring>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <ldap.h>

// Connecting: the TLS set-up, and the program's own checks of what the handshake gave (the
// protocol version, the host name in the certificate) before any bind.

namespace tarvelin {
namespace {

// LDAP_DEBUG_TRACE of OpenLDAP's ldap_log.h, which is not installed.
constexpr int libraryTraceLevel = 1;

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

// The CA file that counts (the operator's, else the one libldap's configuration names), noted in
// `context` for the failures that name it. One that cannot be loaded is refused here, before
// any connect: libldap would report it as an unreachable host, and one without a certificate
// as a server it does not trust.
std::optional<std::string> trustedCaFile(const DirectoryAddress& address, LdapContext& context) {
    std::optional<std::string> caFile = address.caFile;
    context.caOrigin = CaOrigin::Given;
    if (!caFile) {
        caFile = globalTlsString(LDAP_OPT_X_TLS_CACERTFILE);
        context.caOrigin = caFile ? CaOrigin::Configuration : CaOrigin::None;
    }
    if (!caFile)
        return std::nullopt;
    context.caFile = *caFile;
    if (const std::optional<std::string> problem = caFileProblem(*caFile))
        throw Failure(FailureCode::DirectoryCaFile,
                      texts::directoryCaFileUnusable(*caFile, *problem,
                                                     context.caOrigin == CaOrigin::Configuration));
    return caFile;
}

} // namespace

std::unique_ptr<LdapHandle> LdapConnection::connect(const DirectoryAddress& address) {
    const std::optional<std::string> host = acceptedHost(address.uri);
    if (!host)
        throw Failure(FailureCode::DirectoryAddress, texts::directoryBadAddress(address.uri));
    auto h = std::make_unique<LdapHandle>();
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
    if (const std::optional<std::string> caFile = trustedCaFile(address, h->context))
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

} // namespace tarvelin
