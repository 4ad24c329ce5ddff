#include "directory/DirectoryAccounts.h"

#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "text/TextRules.h"

namespace tarvelin {
namespace {

constexpr std::string_view accountNameAttribute = "sAMAccountName";
// The in-chain matching rule: membership through any depth of nested groups.
constexpr std::string_view inChainMemberOf = "(memberOf:1.2.840.113556.1.4.1941:=";

bool breaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos;
}

} // namespace

std::string escapeFilterValue(std::string_view value) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            const auto b = static_cast<unsigned char>(c);
            out += '\\';
            out += hex[b >> 4];
            out += hex[b & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string accountFilter(const AccountQuery& query) {
    if (!query.filter && !query.groupDn)
        return std::string(personsThatAreUsers);
    std::string filter = "(&";
    filter += personsThatAreUsers;
    if (query.filter) {
        const bool wrapped = !query.filter->empty() && query.filter->front() == '(';
        if (!wrapped)
            filter += '(';
        filter += *query.filter;
        if (!wrapped)
            filter += ')';
    }
    if (query.groupDn) {
        filter += inChainMemberOf;
        filter += escapeFilterValue(*query.groupDn);
        filter += ')';
    }
    filter += ')';
    return filter;
}

std::string readAccountFile(DirectoryConnection& connection, const AccountQuery& query) {
    SearchRequest request;
    request.base = query.base;
    request.scope = query.scope;
    request.filter = accountFilter(query);
    request.attributes = {std::string(accountNameAttribute)};

    std::string file;
    std::string cookie;
    do {
        SearchPage page = connection.searchPage(request, cookie);
        for (const DirectoryEntry& entry : page.entries) {
            const std::vector<std::string>* names = entry.values(request.attributes.front());
            if (names == nullptr || names->empty())
                continue;
            const std::string& name = names->front();
            if (breaksLine(name) || breaksLine(entry.dn) || entry.dn.empty())
                throw Failure(FailureCode::AccountFileLine,
                              texts::accountNotWritable(entry.dn.empty() ? name : entry.dn));
            file += name;
            file += '\t';
            file += entry.dn;
            file += textrules::lineEnd;
        }
        cookie = std::move(page.cookie);
    } while (!cookie.empty());
    return file;
}

void writeAccountFile(FileSystem& files, const std::string& path, std::string_view bytes) {
    if (files.identify(path)) {
        // As the import: a backup of an interrupted rewrite goes back first, and the file is
        // replaced only if nobody changed it after this look at it.
        files.restoreInterruptedRewrite(path);
        files.replaceContent(path, bytes, files.readWhole(path));
    } else
        files.createContent(path, bytes);
}

} // namespace tarvelin
