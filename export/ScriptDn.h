#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

// The DN that goes into the script for a DN cell: trimmed, cut before the first ";" (blanks
// before it kept), and every bare "/" (one not preceded by an odd number of backslashes)
// written as "\/" so that ADSI does not take it for its path separator.
std::string scriptDn(std::string_view dnCell);
// The same DN appended to `out`, so that a writer of many rows reuses one buffer.
void appendScriptDn(std::string& out, std::string_view dnCell);

// Only the "/" escape of scriptDn.
std::string escapeSlashes(std::string_view dn);

} // namespace tarvelin
