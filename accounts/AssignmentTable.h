#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvelin {

class TextField;
class SortedLineList;
class CheckListHolder;
class Grid;
class CommandSwitch;
class FileSystem;

struct AssignmentHolders {
    const TextField& datei;
    const SortedLineList& Liste;
    const CheckListHolder& CheckList;
    Grid& gitter;
    CommandSwitch& skripterstellen;
};

// Makes one password per call; may throw (the random source failing).
using PasswordMaker = std::function<std::string()>;
// Whether the directory would accept `password` for the account with this logon name and DN
// cell; the generation draws again while it says no. Empty: every password is accepted.
using PasswordCheck = std::function<bool(const std::string& password, const std::string& logon,
                                         const std::string& dn)>;

// The generation command ("Passwörter erstellen"): reads the account file named in `datei`,
// checks that it still holds exactly the lines of the last import, builds one row per ticked item
// (logon untrimmed, a new password, at most 255 bytes of the DN, both taken from the line by
// textrules::splitLine) and only when everything succeeded puts the rows into `gitter`, sets its
// row count and enables `skripterstellen`. Two ticked items for one account (the same trimmed
// logon name, or the same script DN, under ASCII case folding) are refused and change nothing.
class AssignmentTable {
public:
    static constexpr std::size_t maxDnBytes = 255;

    AssignmentTable(AssignmentHolders holders, FileSystem& files, PasswordMaker makePassword,
                    PasswordCheck accept = {})
        : m_holders(holders)
        , m_files(files)
        , m_makePassword(std::move(makePassword))
        , m_accept(std::move(accept)) {}
    void run();

private:
    AssignmentHolders m_holders;
    FileSystem& m_files;
    PasswordMaker m_makePassword;
    PasswordCheck m_accept;
};

} // namespace tarvelin
