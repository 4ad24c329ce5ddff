#include "passwords/DirectoryPolicy.h"

#include "text/Rdn.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <algorithm>

namespace tarvelin {
namespace {

constexpr std::string_view delimiters = ",.-_ #\t";

// The shared byte rules: ASCII folding and trimming of bytes 0..32.
char fold(char c) {
    return textrules::asciiLower(c);
}
std::string folded(std::string_view s) {
    return textrules::asciiLower(s);
}
std::string_view trimmed(std::string_view s) {
    return textrules::trim(s);
}

// Hands `emit` every byte of the value of the first RDN of a DN cell (the DN the script binds,
// before its slashes are escaped), with LDAP escapes undone.
template <class Emit> void forEachCellRdnValueByte(std::string_view dnCell, Emit&& emit) {
    forEachFirstRdnValueByte(scriptDnText(dnCell), emit);
}

// Whether `folded` (already folded) contains `text` folded.
bool containsFolded(std::string_view folded, std::string_view text) {
    if (text.size() > folded.size())
        return false;
    const std::size_t last = folded.size() - text.size();
    for (std::size_t at = 0; at <= last; ++at) {
        std::size_t k = 0;
        while (k < text.size() && folded[at + k] == fold(text[k]))
            ++k;
        if (k == text.size())
            return true;
    }
    return false;
}

// Passwords up to this length are checked in a buffer on the stack.
constexpr std::size_t quickPasswordBytes = 128;

// The delimiters as a table: one look per byte of a name instead of a search.
struct DelimiterTable {
    bool is[256] = {};
    constexpr DelimiterTable() {
        for (const char c : delimiters)
            is[static_cast<unsigned char>(c)] = true;
    }
};
constexpr DelimiterTable delimiterTable;

} // namespace

std::string DirectoryPolicy::firstRdnValue(std::string_view dnCell) {
    std::string value;
    forEachCellRdnValueByte(dnCell, [&](char c) { value.push_back(c); });
    return value;
}

std::vector<std::string> DirectoryPolicy::tokens(std::string_view name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = name.find_first_of(delimiters, start);
        const auto stop = end == std::string_view::npos ? name.size() : end;
        if (stop > start)
            out.emplace_back(name.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

DirectoryPolicy::DirectoryPolicy(std::string_view logon, std::string_view dnCell) {
    const std::string_view name = trimmed(logon);
    if (name.size() >= minimumTokenBytes)
        m_forbidden.push_back(folded(name));
    for (const std::string& token : tokens(firstRdnValue(dnCell)))
        if (token.size() >= minimumTokenBytes)
            m_forbidden.push_back(folded(token));
}

bool DirectoryPolicy::accepts(std::string_view password) const {
    if (m_forbidden.empty())
        return true;
    const std::string pw = folded(password);
    return std::none_of(m_forbidden.begin(), m_forbidden.end(),
                        [&](const std::string& bad) { return pw.find(bad) != std::string::npos; });
}

bool DirectoryPolicy::accepts(std::string_view password, std::string_view logon,
                              std::string_view dnCell) {
    // Every forbidden text has at least minimumTokenBytes bytes, and one longer than the
    // password cannot be in it.
    if (password.size() < minimumTokenBytes)
        return true;
    if (password.size() > quickPasswordBytes)
        return DirectoryPolicy(logon, dnCell).accepts(password);
    char pwBytes[quickPasswordBytes];
    std::transform(password.begin(), password.end(), pwBytes, fold);
    const std::string_view pw(pwBytes, password.size());

    const std::string_view name = trimmed(logon);
    if (name.size() >= minimumTokenBytes && containsFolded(pw, name))
        return false;

    // The tokens of the first RDN value as it is produced; only their first pw.size() bytes
    // are kept, since a longer token cannot be in the password anyway.
    char tokenBytes[quickPasswordBytes];
    std::size_t tokenSize = 0;
    bool refused = false;
    const auto endToken = [&] {
        if (tokenSize >= minimumTokenBytes && tokenSize <= pw.size() &&
            pw.find(std::string_view(tokenBytes, tokenSize)) != std::string_view::npos)
            refused = true;
        tokenSize = 0;
    };
    forEachCellRdnValueByte(dnCell, [&](char c) {
        if (delimiterTable.is[static_cast<unsigned char>(c)]) {
            endToken();
            return;
        }
        if (tokenSize < pw.size())
            tokenBytes[tokenSize] = fold(c);
        ++tokenSize;
    });
    endToken();
    return !refused;
}

} // namespace tarvelin
