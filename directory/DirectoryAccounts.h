#pragma once

#include "directory/DirectoryConnection.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class FileSystem;

// Which accounts to read. The operator's filter narrows the persons that are users (it is
// AND-ed with that default, never replaces it), and so does the group: its members, nested
// groups included.
struct AccountQuery {
    std::string base;
    SearchScope scope = SearchScope::Subtree;
    std::optional<std::string> filter;
    std::optional<std::string> groupDn;
};

inline constexpr std::string_view personsThatAreUsers =
    "(&(objectCategory=person)(objectClass=user))";

// `value` as an assertion value inside a filter (RFC 4515): "*", "(", ")", "\" and NUL become
// "\2a", "\28", "\29", "\5c" and "\00"; every other byte stays, UTF-8 included.
std::string escapeFilterValue(std::string_view value);

// The search filter of `query`. A filter given without its outer parentheses gets them.
std::string accountFilter(const AccountQuery& query);

// Why the account file cannot carry `name` exactly as the directory holds it, or none: blanks
// at its start or end (the import trims every byte up to 32), a control byte (below 32, or 127)
// or a byte-order mark (U+FEFF, invisible) anywhere. The tick list, the password list and the
// slips would name an account that does not exist.
std::optional<std::string_view> unrepresentableName(std::string_view name);

// What a read of the directory gave: the account file's bytes, the entries left out for their
// name (DN and reason) and the continuation references and referrals not followed.
struct DirectoryRead {
    struct LeftOut {
        std::string dn;
        std::string_view reason;
    };
    std::string file;
    std::vector<LeftOut> leftOut;
    std::size_t referencesNotFollowed = 0;
};

// Reads every page of the search and gives the account file's bytes: one line
// "sAMAccountName" TAB DN CR LF per entry in the order the directory sent them, UTF-8 as the
// directory gives it. Entries without a sAMAccountName (a contact the operator's filter let
// through) are left out silently, those whose name is unrepresentableName with a notice.
// Throws AccountFileLine for an entry whose name or DN holds TAB, CR, LF or NUL, which would
// break its line, and DirectoryPaging when a page brings no entry not seen before while it
// announces another page (a server that would page forever, whether it repeats an earlier
// cookie or makes new ones).
DirectoryRead readAccountFile(DirectoryConnection& connection, const AccountQuery& query);

// The operator's lines about `read`, in this order: each entry left out, their count, the
// references not followed; none when there is nothing to tell.
std::vector<std::string> readNotices(const DirectoryRead& read);

// Writes the account file: an existing file through the safe rewrite, a new one so that its
// name appears only with all its bytes.
void writeAccountFile(FileSystem& files, const std::string& path, std::string_view bytes);

} // namespace tarvelin
