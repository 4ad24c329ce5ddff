#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// What a directory with the default password policy refuses for one account: a password that
// contains, without regard to the case of A-Z, the logon name (3 bytes or more) or a token of
// 3 bytes or more of the account's name. The first RDN value of the DN stands in for the display
// name, which the account file does not carry.
class DirectoryPolicy {
public:
    static constexpr std::size_t minimumTokenBytes = 3;

    // logon: the logon cell (trimmed here); dnCell: the DN cell as the table holds it.
    DirectoryPolicy(std::string_view logon, std::string_view dnCell);

    bool accepts(std::string_view password) const;
    // The same answer as DirectoryPolicy(logon, dnCell).accepts(password), found without
    // building the list of forbidden texts: what a generation calls once for every draw.
    static bool accepts(std::string_view password, std::string_view logon, std::string_view dnCell);

    // The value of the first RDN of a DN cell (trimmed, cut before ";"), up to the first
    // unescaped ",", with LDAP escapes ("\," and "\2C" alike) undone.
    static std::string firstRdnValue(std::string_view dnCell);
    // The parts of a name between commas, periods, hyphens, underscores, blanks, "#" and TAB.
    static std::vector<std::string> tokens(std::string_view name);

private:
    std::vector<std::string> m_forbidden; // folded to lower case
};

} // namespace tarvelin
