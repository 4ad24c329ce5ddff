#pragma once

// UTF-16LE files of the tests, converted by the system's iconv: an oracle apart from the
// program's own conversion.

#include <optional>
#include <string>

namespace tarvelin::testing {

// The file of a script whose text is `utf8`: the byte-order mark FF FE, then UTF-16LE. Nothing
// when `utf8` is not valid UTF-8.
std::optional<std::string> utf16LeFile(const std::string& utf8);

// The UTF-8 text of such a file; nothing when it lacks the mark or is not well-formed UTF-16LE.
std::optional<std::string> textOfUtf16LeFile(const std::string& file);

} // namespace tarvelin::testing
