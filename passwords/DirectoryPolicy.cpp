#include "DirectoryPolicy.h"

#include <algorithm>

namespace tarvelin {
namespace {

constexpr char escapeChar = '\\';
constexpr unsigned char lastTrimmed = 32;
constexpr std::string_view delimiters = ",.-_ #\t";

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string folded(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= lastTrimmed)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= lastTrimmed)
        s.remove_suffix(1);
    return s;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string DirectoryPolicy::firstRdnValue(std::string_view dnCell) {
    std::string_view dn = trimmed(dnCell);
    if (const auto semi = dn.find(';'); semi != std::string_view::npos)
        dn = dn.substr(0, semi);
    const auto eq = dn.find('=');
    std::size_t i = eq == std::string_view::npos ? 0 : eq + 1;
    std::string value;
    while (i < dn.size()) {
        const char c = dn[i];
        if (c == ',')
            break;
        if (c == escapeChar && i + 1 < dn.size()) {
            const int hi = hexValue(dn[i + 1]);
            const int lo = i + 2 < dn.size() ? hexValue(dn[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                value.push_back(char(hi * 16 + lo));
                i += 3;
            } else {
                value.push_back(dn[i + 1]);
                i += 2;
            }
            continue;
        }
        value.push_back(c);
        ++i;
    }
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

} // namespace tarvelin
