#include "ldap/LdapConnection.h"
#include "ldap/LdapHandle.h"

#include <ldap.h>
#include <utility>
#include <vector>

// The paged search (RFC 2696): one request per page, its entries, and the cookie of the next.

namespace tarvelin {
namespace {

struct ControlOwner {
    LDAPControl* c = nullptr;
    ~ControlOwner() { ldap_control_free(c); }
};

struct ResultOwner {
    LDAPMessage* m = nullptr;
    ~ResultOwner() { ldap_msgfree(m); }
};

// What the search's final result said, its controls owned here.
struct SearchOutcome {
    int code = LDAP_SUCCESS;
    std::string diagnostic;
    std::size_t referrals = 0;
    LDAPControl** controls = nullptr;
    SearchOutcome() = default;
    SearchOutcome(const SearchOutcome&) = delete;
    SearchOutcome& operator=(const SearchOutcome&) = delete;
    ~SearchOutcome() { ldap_controls_free(controls); }
};

// The paged-results control asking for the page after `cookie` (the first page without one).
void askForPage(LdapHandle& h, const SearchRequest& request, const std::string& cookie,
                ControlOwner& control) {
    berval cookieValue{};
    cookieValue.bv_val = const_cast<char*>(cookie.data());
    cookieValue.bv_len = cookie.size();
    if (const int rc =
            ldap_create_page_control(h.ld, static_cast<ber_int_t>(request.pageSize),
                                     cookie.empty() ? nullptr : &cookieValue, 1, &control.c);
        rc != LDAP_SUCCESS)
        h.fail(LdapStep::Search, rc);
}

void runSearch(LdapHandle& h, const SearchRequest& request, LDAPControl* pageControl,
               ResultOwner& result) {
    std::vector<char*> attrs;
    for (const std::string& a : request.attributes)
        attrs.push_back(const_cast<char*>(a.c_str()));
    attrs.push_back(nullptr);
    LDAPControl* serverControls[] = {pageControl, nullptr};
    const int scope =
        request.scope == SearchScope::OneLevel ? LDAP_SCOPE_ONELEVEL : LDAP_SCOPE_SUBTREE;
    const int rc =
        ldap_search_ext_s(h.ld, request.base.c_str(), scope, request.filter.c_str(), attrs.data(),
                          0, serverControls, nullptr, nullptr, LDAP_NO_LIMIT, &result.m);
    // With referrals off, a base the server does not hold answers with a referral: counted
    // like the continuation references, and never followed.
    if (rc != LDAP_SUCCESS && rc != LDAP_REFERRAL)
        h.fail(LdapStep::Search, rc);
}

DirectoryEntry entryOf(LDAP* ld, LDAPMessage* e, const std::vector<std::string>& attributes) {
    DirectoryEntry entry;
    if (char* dn = ldap_get_dn(ld, e)) {
        entry.dn = dn;
        ldap_memfree(dn);
    }
    for (const std::string& name : attributes) {
        berval** values = ldap_get_values_len(ld, e, name.c_str());
        if (values == nullptr)
            continue;
        DirectoryEntry::Attribute attribute{name, {}};
        for (berval** v = values; *v != nullptr; ++v)
            attribute.values.emplace_back((*v)->bv_val, (*v)->bv_len);
        ldap_value_free_len(values);
        entry.attributes.push_back(std::move(attribute));
    }
    return entry;
}

void parseOutcome(LdapHandle& h, LDAPMessage* result, SearchOutcome& outcome) {
    char* matched = nullptr;
    char* diagnostic = nullptr;
    char** referrals = nullptr;
    const int parsed = ldap_parse_result(h.ld, result, &outcome.code, &matched, &diagnostic,
                                         &referrals, &outcome.controls, 0);
    outcome.diagnostic = diagnostic != nullptr ? diagnostic : "";
    ldap_memfree(matched);
    ldap_memfree(diagnostic);
    for (char** r = referrals; r != nullptr && *r != nullptr; ++r)
        ++outcome.referrals;
    ber_memvfree(reinterpret_cast<void**>(referrals));
    if (parsed != LDAP_SUCCESS)
        h.fail(LdapStep::Search, parsed);
}

// The cookie of the next page, empty after the last one. A server that ignores the control
// sends everything at once and no cookie: one page.
std::string nextCookie(LdapHandle& h, LDAPControl** controls) {
    std::string cookie;
    if (LDAPControl* response = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr)) {
        ber_int_t estimate = 0;
        berval next{};
        if (const int prc = ldap_parse_pageresponse_control(h.ld, response, &estimate, &next);
            prc != LDAP_SUCCESS)
            h.fail(LdapStep::Search, prc);
        if (next.bv_val != nullptr) {
            cookie.assign(next.bv_val, next.bv_len);
            ber_memfree(next.bv_val);
        }
    }
    return cookie;
}

} // namespace

SearchPage LdapConnection::searchPage(const SearchRequest& request, const std::string& cookie) {
    LdapHandle& h = *m_handle;
    h.context.base = request.base;
    h.context.filter = request.filter;

    ControlOwner pageControl;
    askForPage(h, request, cookie, pageControl);
    ResultOwner result;
    runSearch(h, request, pageControl.c, result);

    SearchPage page;
    if (const int references = ldap_count_references(h.ld, result.m); references > 0)
        page.references = static_cast<std::size_t>(references);
    for (LDAPMessage* e = ldap_first_entry(h.ld, result.m); e != nullptr;
         e = ldap_next_entry(h.ld, e))
        page.entries.push_back(entryOf(h.ld, e, request.attributes));

    SearchOutcome outcome;
    parseOutcome(h, result.m, outcome);
    if (outcome.code == LDAP_REFERRAL) {
        // The search did not run here; a referral without a URI still is one not followed.
        page.references += outcome.referrals > 0 ? outcome.referrals : 1;
        return page;
    }
    if (outcome.code != LDAP_SUCCESS)
        throw ldapFailure(LdapStep::Search, outcome.code, outcome.diagnostic, h.context);
    page.cookie = nextCookie(h, outcome.controls);
    return page;
}

} // namespace tarvelin
