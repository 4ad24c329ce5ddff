#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// The DN that goes into the script for a DN cell: trimmed, cut before the first ";" that no
// backslash escapes (blanks before it kept), and every bare "/" (one not preceded by an odd
// number of backslashes) written as "\/" so that ADSI does not take it for its path separator.
std::string scriptDn(std::string_view dnCell);
// The DN of a cell trimmed and cut, not yet escaped for ADSI: the account's DN itself, the one
// that every output names (the scripts, the directory's modify, the duplicate refusal, the
// slip's name). The cut comes at the first ";" preceded by an even number of backslashes (none
// included), since Active Directory writes a semicolon in a name as "\;" and only a bare one
// starts a trailing field. These steps look only at the bytes 0..32, ";" and "\". A backslash
// can be the second byte of a double-byte character, so a text in such a code page is made
// UTF-8 before its slashes are escaped; a ";" directly after such a character stays uncut.
std::string_view scriptDnText(std::string_view dnCell);
// The same DN as a view: of the cell itself when nothing needs escaping, as in nearly every DN,
// else of `buffer`, which receives the escaped text.
std::string_view scriptDnView(std::string_view dnCell, std::string& buffer);
// The same DN appended to `out`, so that a writer of many rows reuses one buffer.
void appendScriptDn(std::string& out, std::string_view dnCell);

// Only the "/" escape of scriptDn, appended to `out`.
void appendEscapedSlashes(std::string& out, std::string_view dn);

} // namespace tarvelin
