#include "directory/DirectoryAccounts.h"

#include "directory/DirectoryTexts.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "text/TextRules.h"

#include <unordered_set>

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

std::optional<std::string_view> unrepresentableName(std::string_view name) {
    // What the import trims from a logon name would be lost between the file and the lists.
    if (textrules::trim(name).size() != name.size())
        return texts::nameReasonBlankAtEdge;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7f)
            return texts::nameReasonControl;
    }
    if (name.find(textrules::utf8Bom) != std::string_view::npos)
        return texts::nameReasonByteOrderMark;
    return std::nullopt;
}

DirectoryRead readAccountFile(DirectoryConnection& connection, const AccountQuery& query) {
    SearchRequest request;
    request.base = query.base;
    request.scope = query.scope;
    request.filter = accountFilter(query);
    request.attributes = {std::string(accountNameAttribute)};

    DirectoryRead read;
    std::unordered_set<std::string> seenDns;
    std::unordered_set<std::string> seenCookies;
    std::string cookie;
    do {
        SearchPage page = connection.searchPage(request, cookie);
        read.referencesNotFollowed += page.references;
        bool anyNew = false;
        for (const DirectoryEntry& entry : page.entries) {
            anyNew = seenDns.insert(entry.dn).second || anyNew;
            const std::vector<std::string>* names = entry.values(request.attributes.front());
            if (names == nullptr || names->empty())
                continue;
            const std::string& name = names->front();
            // A blank at the edge is left out even where it is a TAB; a TAB, CR, LF or NUL
            // inside the name or in the DN stops the read as before, since the line would
            // break.
            const std::optional<std::string_view> reason = unrepresentableName(name);
            const bool blankAtEdge = reason == texts::nameReasonBlankAtEdge;
            if ((breaksLine(name) && !blankAtEdge) || breaksLine(entry.dn) || entry.dn.empty())
                throw Failure(FailureCode::AccountFileLine,
                              texts::accountNotWritable(entry.dn.empty() ? name : entry.dn));
            if (reason) {
                read.leftOut.push_back({entry.dn, *reason});
                continue;
            }
            read.file += name;
            read.file += '\t';
            read.file += entry.dn;
            read.file += textrules::lineEnd;
        }
        // Samba hands out the same cookie on every page of one search, so a repeated cookie
        // alone is no fault; a page that announces another and brings nothing new is, and
        // its cookie says which of the two texts fits.
        const bool repeatedCookie = !seenCookies.insert(page.cookie).second;
        if (!page.cookie.empty() && !anyNew)
            throw Failure(FailureCode::DirectoryPaging,
                          texts::directoryPagingBroken(query.base, repeatedCookie));
        cookie = std::move(page.cookie);
    } while (!cookie.empty());
    return read;
}

std::vector<std::string> readNotices(const DirectoryRead& read) {
    std::vector<std::string> lines;
    for (const DirectoryRead::LeftOut& entry : read.leftOut)
        lines.push_back(texts::directoryNameLeftOut(entry.dn, entry.reason));
    if (!read.leftOut.empty())
        lines.push_back(texts::directoryNamesLeftOut(read.leftOut.size()));
    if (read.referencesNotFollowed > 0)
        lines.push_back(texts::directoryReferencesNotFollowed(read.referencesNotFollowed));
    return lines;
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
