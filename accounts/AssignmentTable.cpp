#include "accounts/AssignmentTable.h"

#include "accounts/CheckListHolder.h"
#include "accounts/CommandSwitch.h"
#include "accounts/Grid.h"
#include "accounts/GridRows.h"
#include "accounts/SortedLineList.h"
#include "accounts/TextField.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "text/FoldedDuplicates.h"
#include "text/PieceLineReader.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

namespace tarvelin {
namespace {

// Draws for one account, bounding the redraws so that a check no password can pass ends the
// command instead of the program.
constexpr int maxDraws = 1000;
// Room reserved per row for the password; a longer one only regrows the rows' own bytes.
constexpr std::size_t typicalPasswordBytes = 16;

// Two ticked rows for one account would give it two passwords, of which the list promises the
// first while the script sets the last. An account is the same when its trimmed logon name is,
// or the DN that the script binds (as the script writes it, under ASCII case folding, as the
// directory compares it); an empty one names no account and is never a repeat.
void refuseRepeatedAccounts(const GridRows& rows) {
    FoldedDuplicates repeats;
    // An empty one is made unique: a NUL byte, which no trimmed name or script DN starts with,
    // followed by the row's number, so that it never equals another.
    const auto unique = [](std::size_t row, std::string& buffer) {
        buffer.assign(1, '\0');
        buffer.append(std::to_string(row));
        return std::string_view(buffer);
    };
    const auto logons = repeats.firstRepeat(rows.size(), [&](std::size_t row, std::string& buffer) {
        const std::string_view logon = textrules::trim(rows.cell(row, Grid::logonColumn));
        return logon.empty() ? unique(row, buffer) : logon;
    });
    if (logons)
        throw Failure(
            FailureCode::DuplicateAccount,
            texts::duplicateLogon(textrules::trim(rows.cell(logons->second, Grid::logonColumn))));
    const auto dns = repeats.firstRepeat(rows.size(), [&](std::size_t row, std::string& buffer) {
        const std::string_view dn = scriptDnView(rows.cell(row, Grid::dnColumn), buffer);
        return dn.empty() ? unique(row, buffer) : dn;
    });
    if (dns)
        throw Failure(FailureCode::DuplicateAccount,
                      texts::duplicateDn(scriptDn(rows.cell(dns->second, Grid::dnColumn))));
}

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
        const textrules::LineParts parts = textrules::splitLine(liste.item(i));
        const std::string_view logon = parts.logon;
        const std::string_view dn = parts.dn.substr(0, maxDnBytes);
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
    refuseRepeatedAccounts(rows);

    m_holders.gitter.commitRows(std::move(rows));
    m_holders.skripterstellen.enable();
}

} // namespace tarvelin
