#pragma once

#include "directory/Directory.h"
#include "directory/DirectoryAddress.h"

#include <memory>
#include <optional>
#include <string>

namespace tarvelin {

struct LdapHandle; // the library's handle and what a failure names; ldap/ only
class Secret;

// The connection through OpenLDAP's client library. It is encrypted before any bind: ldaps://
// speaks TLS from the start, ldap:// is upgraded with StartTLS or refused. The server
// certificate must verify and name the host of the URI, the protocol must be TLS 1.2 or newer:
// both checked by the program itself before any bind, whatever libldap's settings say.
class LdapConnection final : public Directory {
public:
    ~LdapConnection() override;
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    // Connects and binds with SASL GSSAPI, using the operator's Kerberos ticket.
    static std::unique_ptr<LdapConnection> bindKerberos(const DirectoryAddress& address);
    // Connects and binds as `name` (user principal name@realm or DN). The password is wiped
    // once the bind has been answered, whatever the answer.
    static std::unique_ptr<LdapConnection> bindSimple(const DirectoryAddress& address,
                                                      const std::string& name, Secret& password);

    SearchPage searchPage(const SearchRequest& request, const std::string& cookie) override;

    // Setting passwords.
    int sendReset(const std::string& dn, std::string_view unicodePwd, bool mustChange) override;
    std::optional<ResetAnswer> nextAnswer(bool wait) override;
    bool exists(const std::string& dn, std::string& problem) override;

private:
    explicit LdapConnection(std::unique_ptr<LdapHandle> handle);
    static std::unique_ptr<LdapHandle> connect(const DirectoryAddress& address);

    std::unique_ptr<LdapHandle> m_handle;
};

} // namespace tarvelin
