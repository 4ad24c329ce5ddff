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

// ASCII case folding: only A-Z / a-z change; every other byte, 0x80..0xFF included, is kept.
// The one definition of the rule: tables and hot loops elsewhere are built on these two, which
// are constexpr and inline so that doing so costs nothing.
inline constexpr char caseDistance = 'a' - 'A';
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + caseDistance) : c;
}
constexpr char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - caseDistance) : c;
}
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);
bool equalsFolded(std::string_view a, std::string_view b);

inline constexpr char cr = '\r';
inline constexpr char lf = '\n';
// Every line the tool writes ends so: the files are read on Windows.
inline constexpr std::string_view lineEnd = "\r\n";
static_assert(lineEnd.size() == 2 && lineEnd[0] == cr && lineEnd[1] == lf);

inline constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
inline bool startsWithBom(std::string_view text) {
    return text.substr(0, utf8Bom.size()) == utf8Bom;
}
// The text after one leading byte-order mark; `hadBom` tells whether there was one.
inline std::string_view withoutBom(std::string_view text, bool& hadBom) {
    hadBom = startsWithBom(text);
    return hadBom ? text.substr(utf8Bom.size()) : text;
}

// What an account line says, apart from the UTF-8 byte-order marks at its start. Two exports
// joined with cat bring a mark to the start of a line inside the file; it is no part of the name
// that is ticked, searched, shown or exported (an "Administrator" behind a mark is the
// Administrator), while the rewritten file keeps the line's bytes. Every name and DN of a line
// is taken from here, so that all commands see the same account.
std::string_view lineContent(std::string_view line);

// The value of a hexadecimal digit (either case), -1 for any other byte.
constexpr int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct LineParts {
    std::string_view logon; // before the separator, untrimmed; empty when there is none
    std::string_view dn;    // after the separator; the whole content when there is none
};
// The two parts of lineContent(line) by the separator rule: the separator is the first TAB
// anywhere, else the first semicolon.
LineParts splitLine(std::string_view line);

// The check list's item for an account line: the logon part, trimmed.
std::string_view itemName(std::string_view line);

} // namespace tarvelin::textrules
