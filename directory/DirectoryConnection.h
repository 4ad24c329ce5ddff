#pragma once

#include <string>
#include <vector>

namespace tarvelin {

// One entry as the directory returned it: its DN in the directory's own string form and the
// values of the attributes asked for, each attribute under the name the request used.
struct DirectoryEntry {
    struct Attribute {
        std::string name;
        std::vector<std::string> values;
    };
    std::string dn;
    std::vector<Attribute> attributes;

    // The values of `name` (compared without regard to ASCII case, as LDAP names are), or none.
    const std::vector<std::string>* values(const std::string& name) const;
};

enum class SearchScope { Subtree, OneLevel };

struct SearchRequest {
    std::string base;
    SearchScope scope = SearchScope::Subtree;
    std::string filter;
    std::vector<std::string> attributes;
    // Active Directory and Samba hand out at most 1,000 entries per page.
    int pageSize = 1000;
};

// One page of a paged search (RFC 2696). An empty cookie asks for the first page; the page's
// cookie is empty once the last page has been delivered.
// `references` counts the continuation references and referrals the page brought instead of
// entries; they are never followed (a new connection the program did not verify).
struct SearchPage {
    std::vector<DirectoryEntry> entries;
    std::string cookie;
    std::size_t references = 0;
};

// An open, encrypted and bound connection to a directory. Every failure throws a Failure of
// one of the Directory* codes whose message is the operator's German text.
class DirectoryConnection {
public:
    virtual ~DirectoryConnection() = default;
    virtual SearchPage searchPage(const SearchRequest& request, const std::string& cookie) = 0;
};

} // namespace tarvelin
