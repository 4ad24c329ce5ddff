#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The byte rules shared by all commands. Texts are bytes; nothing here looks at an encoding.
namespace tarvelin::textrules {

inline constexpr char tab = '\t';
inline constexpr char semicolon = ';';
inline constexpr unsigned char lastTrimmedByte = 32; // bytes 0..32 are trimmed

// Removes every byte 0..32 at both ends.
std::string_view trim(std::string_view text);

// ASCII case folding: only A-Z / a-z change.
char asciiLower(char c);
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsFolded(std::string_view a, std::string_view b);

// The separator: the first TAB anywhere, else the first semicolon; npos when neither occurs.
std::size_t separatorIndex(std::string_view line);

// The text before the separator (empty when there is none), untrimmed.
std::string_view logonPart(std::string_view line);
// The text after the separator; the whole line when there is none.
std::string_view dnPart(std::string_view line);

// The item of CheckList for an account line: the logon part, trimmed.
std::string_view itemName(std::string_view line);

inline constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

} // namespace tarvelin::textrules
