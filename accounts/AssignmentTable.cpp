#include "AssignmentTable.h"

#include "CheckListHolder.h"
#include "CommandSwitch.h"
#include "Failure.h"
#include "FileSystem.h"
#include "Grid.h"
#include "GridRows.h"
#include "PieceLineReader.h"
#include "SortedLineList.h"
#include "TextField.h"
#include "TextRules.h"
#include "Texts.h"

namespace tarvelin {
namespace {

// Draws for one account, bounding the redraws so that a check no password can pass ends the
// command instead of the program.
constexpr int maxDraws = 1000;
// Room reserved per row for the password; a longer one only regrows the rows' own bytes.
constexpr std::size_t typicalPasswordBytes = 16;

} // namespace

void AssignmentTable::run() {
    const std::string& path = m_holders.datei.text();
    const SortedLineList& liste = m_holders.Liste;
    const CheckListHolder& checkList = m_holders.CheckList;
    const std::size_t n = checkList.count();

    // The whole file first, checked line by line as it is read (a leading UTF-8 byte-order mark
    // skipped): it must hold exactly the lines of Liste, in order and nothing after them, and
    // line i must give item i of CheckList by the separator rule, trimmed. Only then do the
    // ticks of CheckList belong to the lines they are paired with. An I/O failure, or a
    // mismatch, leaves everything as it was.
    bool same = liste.count() == n;
    std::size_t matched = 0;
    const auto take = [&](std::string_view line) {
        same = matched < n && line == liste.item(matched) &&
               textrules::itemName(line) == checkList.item(matched);
        matched += same ? 1 : 0;
        return same;
    };
    PieceLineReader reader(true);
    m_files.readPieces(path,
                       [&](std::string_view piece) { return same && reader.feed(piece, take); });
    if (same)
        reader.finish(take);
    if (!same || matched != n)
        throw Failure(FailureCode::AccountsChanged, texts::accountsChangedSinceImport(path));

    // The file's line i is Liste's line i, so the rows are cut from Liste; their logon and DN
    // cells refer to Liste's text instead of copying it.
    std::size_t ticked = 0;
    for (std::size_t i = 0; i < n; ++i)
        ticked += checkList.isTicked(i) ? 1 : 0;
    GridRows rows(liste.sharedText());
    rows.reserve(ticked, ticked * typicalPasswordBytes);
    std::string logonCell;
    std::string dnCell;
    for (std::size_t i = 0; i < n; ++i) {
        if (!checkList.isTicked(i))
            continue;
        const std::string_view line = liste.item(i);
        const std::size_t separator = textrules::separatorIndex(line);
        const bool none = separator == std::string_view::npos;
        const std::string_view logon = none ? std::string_view() : line.substr(0, separator);
        const std::string_view dn = line.substr(none ? 0 : separator + 1, maxDnBytes);
        if (m_accept) {
            logonCell.assign(logon);
            dnCell.assign(dn);
        }
        std::string password;
        for (int draws = 1;; ++draws) {
            password = m_makePassword();
            if (!m_accept || m_accept(password, logonCell, dnCell))
                break;
            if (draws == maxDraws)
                throw Failure(FailureCode::TooManyRedraws, texts::tooManyRedraws(logon));
        }
        rows.append(logon, password, dn);
    }

    m_holders.gitter.commitRows(std::move(rows));
    m_holders.skripterstellen.enable();
}

} // namespace tarvelin
