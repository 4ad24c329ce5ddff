#pragma once

#include "accounts/GridRows.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
// Each call hands out a maker of its own that draws from a stream independent of the serial
// maker's and of every other one handed out, as strong, and usable on another thread while the
// others are; an empty maker when the source has no such streams (its draws must stay in one
// order). Called on the generation's own thread only.
using StreamMakers = std::function<PasswordMaker()>;
// Whether the directory would accept `password` for the account with this logon name and DN
// cell; the generation draws again while it says no. Empty: every password is accepted. With
// stream makers it is called on several threads at once.
using PasswordCheck =
    std::function<bool(std::string_view password, std::string_view logon, std::string_view dn)>;

// From this many ticked accounts on, a generation with stream makers draws on several threads;
// below it the threads cost more than they save.
inline constexpr std::size_t parallelGenerationRows = 50'000;

// The generation command ("Passwörter erstellen"): checks that the account file still holds
// exactly the lines of the last import, builds one row per ticked account (its line's cells by
// cellsOfLine and a new password; the rows refer to the import's lines) and returns them once
// everything succeeded. Two ticked items for one account (the same trimmed logon name, or the
// same script DN, under ASCII case folding) are refused with a Failure, reported after any
// failure of the draws.
GridRows generatePasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                           const PasswordCheck& accept);
// The same, with the passwords drawn on several threads when `streams` hands out makers: each
// thread's rows are one share of the lines in order, each share's maker its own. The rows come
// out in row order with the same cells; only the passwords' draws differ from a serial run. Of
// several failures the one a serial run would report is thrown: a changed file first, then the
// lowest row's (its redraws or its random source failing), then a repeated logon, then a
// repeated DN.
GridRows generatePasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                           const StreamMakers& streams, const PasswordCheck& accept);

} // namespace tarvelin
