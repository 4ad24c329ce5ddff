#pragma once

#include "directory/DirectoryConnection.h"

#include <optional>
#include <string>
#include <string_view>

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

// Reads every page of the search and gives the account file's bytes: one line
// "sAMAccountName" TAB DN CR LF per entry in the order the directory sent them, UTF-8 as the
// directory gives it. Entries without a sAMAccountName (a contact the operator's filter let
// through) are left out. Throws AccountFileLine for an entry whose name or DN holds TAB, CR,
// LF or NUL, which would break its line.
std::string readAccountFile(DirectoryConnection& connection, const AccountQuery& query);

// Writes the account file: an existing file through the safe rewrite, a new one so that its
// name appears only with all its bytes.
void writeAccountFile(FileSystem& files, const std::string& path, std::string_view bytes);

} // namespace tarvelin
