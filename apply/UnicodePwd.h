#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

// The value Active Directory takes for unicodePwd: the password in double quotes, as UTF-16
// little endian. Nothing when `utf8` is not valid UTF-8 (an overlong form, a surrogate, a cut
// sequence), which no directory could take as the password the list shows.
std::optional<std::string> unicodePwdValue(std::string_view utf8);

// Overwrites the bytes of a value that held a password before it is released.
void wipe(std::string& bytes) noexcept;

} // namespace tarvelin
