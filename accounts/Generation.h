#pragma once

#include "accounts/GridRows.h"

#include <cstddef>
#include <functional>
#include <string>

namespace tarvelin {

class SortedLineList;
class CheckListHolder;
class FileReading;

// What a generation reads: the imported file and what its import made of it.
struct GenerationSources {
    const std::string& accountFile;
    const SortedLineList& lines;
    const CheckListHolder& checkList;
    FileReading& files;
};

// Makes one password per call; may throw (the random source failing).
using PasswordMaker = std::function<std::string()>;
// Whether the directory would accept `password` for the account with this logon name and DN
// cell; the generation draws again while it says no. Empty: every password is accepted.
using PasswordCheck = std::function<bool(const std::string& password, const std::string& logon,
                                         const std::string& dn)>;

// At most this many bytes of a line's DN part go into the table.
inline constexpr std::size_t maxDnBytes = 255;

// The generation command ("Passwörter erstellen"): checks that the account file still holds
// exactly the lines of the last import, builds one row per ticked account (logon untrimmed, a
// new password, at most maxDnBytes of the DN, both taken from the line by textrules::splitLine)
// and returns them once everything succeeded. Two ticked items for one account (the same
// trimmed logon name, or the same script DN, under ASCII case folding) are refused with a
// Failure.
GridRows generatePasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                           const PasswordCheck& accept);

} // namespace tarvelin
