#pragma once

#include "text/TextRules.h"

#include <cstddef>
#include <string_view>

namespace tarvelin {

// The LDAP string form of a DN, as far as the slips and the password policy read it: RDNs
// separated by an unescaped ",", a value's "\," and "\2C" alike standing for the byte itself.

// Hands `emit` every byte of the value of the first RDN of `dn` (after its first "=", or from
// the start when there is none), with the escapes undone. Gives the position of the unescaped
// "," that ends the RDN, or dn.size() when the DN holds one RDN only.
template <class Emit> std::size_t forEachFirstRdnValueByte(std::string_view dn, Emit&& emit) {
    constexpr char escapeChar = '\\';
    const auto eq = dn.find('=');
    std::size_t i = eq == std::string_view::npos ? 0 : eq + 1;
    while (i < dn.size()) {
        const char c = dn[i];
        if (c == ',')
            return i;
        if (c == escapeChar && i + 1 < dn.size()) {
            const int hi = textrules::hexValue(dn[i + 1]);
            const int lo = i + 2 < dn.size() ? textrules::hexValue(dn[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                emit(char(hi * 16 + lo));
                i += 3;
            } else {
                emit(dn[i + 1]);
                i += 2;
            }
            continue;
        }
        emit(c);
        ++i;
    }
    return dn.size();
}

// The DN of the entry that holds the one `dn` names: everything after the first RDN's ",",
// blanks after that "," skipped ("OU=Klasse 7b,DC=schule" for "CN=Anna,OU=Klasse 7b,DC=schule");
// empty when `dn` holds one RDN only.
inline std::string_view parentDn(std::string_view dn) {
    const std::size_t end = forEachFirstRdnValueByte(dn, [](char) {});
    if (end >= dn.size())
        return {};
    return textrules::trim(dn.substr(end + 1));
}

} // namespace tarvelin
