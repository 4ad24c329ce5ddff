/*
 * Sends password resets as asynchronous LDAP modifies on the connection's single handle and
 * collects their answers one at a time. sendReset returns the message id, which nextAnswer reports
 * as ResetAnswer::request, so a caller can match answers to sends. exists checks a DN with a
 * base-scope search that fetches no attributes.
 */
#include "ldap/LdapConnection.h"
#include "ldap/LdapHandle.h"

#include <ldap.h>

// Setting passwords: asynchronous modifies on the one connection, answers taken as they come.

namespace tarvelin {
int LdapConnection::sendReset(const std::string& dn, std::string_view unicodePwd, bool mustChange) {
    LdapHandle& h = *m_handle;
    berval pwd{};
    // The bytes are sent unchanged as the single value of unicodePwd; no encoding happens here.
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

    // Without mustChange the null ends the list after pwdMod, so only the password is replaced;
    // with it, pwdLastSet is set to 0 as well.
    LDAPMod* mods[] = {&pwdMod, mustChange ? &lastSetMod : nullptr, nullptr};
    int id = 0;
    // The library copies the value into its request buffer before returning.
    if (const int rc = ldap_modify_ext(h.ld, dn.c_str(), mods, nullptr, nullptr, &id);
        rc != LDAP_SUCCESS)
        h.fail(LdapStep::Search, rc);
    return id;
}

std::optional<ResetAnswer> LdapConnection::nextAnswer(bool wait) {
    LdapHandle& h = *m_handle;
    // Without wait the zero timeout only polls, and a missing answer yields nullopt rather than a
    // failure.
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
        // If the option cannot be read, or reads success, the loss is reported as
        // LDAP_SERVER_DOWN.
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
        answer.message = passwordAnswerText(code, diagnostic != nullptr ? diagnostic : "");
    ldap_memfree(diagnostic);
    return answer;
}

bool LdapConnection::exists(const std::string& dn, std::string& problem) {
    LdapHandle& h = *m_handle;
    char noAttributes[] = "1.1";
    char* attrs[] = {noAttributes, nullptr};
    LDAPMessage* result = nullptr;
    const int rc = ldap_search_ext_s(h.ld, dn.c_str(), LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0,
                                     nullptr, nullptr, nullptr, 1, &result);
    const bool found = rc == LDAP_SUCCESS && ldap_count_entries(h.ld, result) > 0;
    ldap_msgfree(result);
    // Only a lost connection throws; any other outcome becomes the problem text and a false
    // result.
    if (rc == LDAP_SERVER_DOWN || rc == LDAP_CONNECT_ERROR || rc == LDAP_TIMEOUT)
        h.fail(LdapStep::Search, rc);
    if (!found)
        problem =
            directoryAnswerText(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc, diagnosticOf(h.ld));
    return found;
}

} // namespace tarvelin
