#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// The DN that goes into the script for a DN cell: trimmed, cut before the first ";" (blanks
// before it kept), and every bare "/" (one not preceded by an odd number of backslashes)
// written as "\/" so that ADSI does not take it for its path separator.
std::string scriptDn(std::string_view dnCell);
// The DN of a cell trimmed and cut, not yet escaped: the steps that only look at the bytes 0..32
// and ";", which no double-byte code page uses inside a character (a backslash can be the second
// byte of one, so a text in such a code page is made UTF-8 before its slashes are escaped).
std::string_view scriptDnText(std::string_view dnCell);
// The same DN as a view: of the cell itself when nothing needs escaping, as in nearly every DN,
// else of `buffer`, which receives the escaped text.
std::string_view scriptDnView(std::string_view dnCell, std::string& buffer);
// The same DN appended to `out`, so that a writer of many rows reuses one buffer.
void appendScriptDn(std::string& out, std::string_view dnCell);

// Only the "/" escape of scriptDn, appended to `out`.
void appendEscapedSlashes(std::string& out, std::string_view dn);

} // namespace tarvelin
