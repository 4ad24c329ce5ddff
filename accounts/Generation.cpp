#include "accounts/Generation.h"

#include "accounts/AccountTexts.h"
#include "accounts/CheckListHolder.h"
#include "accounts/GridRows.h"
#include "accounts/SortedLineList.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Parallel.h"
#include "text/FoldedDuplicates.h"
#include "text/PieceLineReader.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <vector>

namespace tarvelin {
namespace {

// Draws for one account, bounding the redraws so that a check no password can pass ends the
// command instead of the program.
constexpr int maxDraws = 1000;
// Shares of the lines per thread of a generation that draws on several.
constexpr std::size_t sharesPerWorker = 4;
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
        const std::string_view logon = textrules::trim(rows.cell(row, GridRows::logonColumn));
        return logon.empty() ? unique(row, buffer) : logon;
    });
    if (logons)
        throw Failure(FailureCode::DuplicateAccount,
                      texts::duplicateLogon(
                          textrules::trim(rows.cell(logons->second, GridRows::logonColumn))));
    const auto dns = repeats.firstRepeat(rows.size(), [&](std::size_t row, std::string& buffer) {
        const std::string_view dn = scriptDnView(rows.cell(row, GridRows::dnColumn), buffer);
        return dn.empty() ? unique(row, buffer) : dn;
    });
    if (dns)
        throw Failure(FailureCode::DuplicateAccount,
                      texts::duplicateDn(scriptDn(rows.cell(dns->second, GridRows::dnColumn))));
}

Failure changedSinceImport(const GenerationSources& sources) {
    return Failure(FailureCode::AccountsChanged,
                   texts::accountsChangedSinceImport(sources.accountFile));
}

// The file must hold exactly the import's lines, in order and nothing after them, and line i
// must give item i of the check list by the separator rule, trimmed: only then do the ticks
// belong to the lines they are paired with. Read once, in pieces (a leading UTF-8 byte-order
// mark skipped), and compared byte for byte with the import's rewrite for as long as it agrees:
// cut by the generation's line rule that text gives exactly the import's lines (they hold no CR
// or LF, and a first line beginning with a mark's bytes got a mark in front), so an unchanged
// file is checked against the check list in memory without being cut into lines. From the
// first byte that differs on, the lines are compared, those before it taken from the rewrite's
// identical bytes, so a file rewritten with other line ends still passes. An I/O failure or a
// mismatch changes nothing.
void refuseChangedFile(const GenerationSources& sources) {
    const SortedLineList& lines = sources.lines;
    const CheckListHolder& checkList = sources.checkList;
    const std::size_t n = checkList.count();
    bool same = lines.count() == n;
    const std::string_view rewrite = lines.savedText();
    std::size_t agreed = 0; // bytes of the file that agree with the rewrite
    bool agreeing = same;
    std::size_t matched = 0;
    const auto take = [&](std::string_view line) {
        same = matched < n && line == lines.item(matched) &&
               textrules::itemName(line) == checkList.item(matched);
        matched += same ? 1 : 0;
        return same;
    };
    PieceLineReader reader(true);
    const auto leaveRewrite = [&] {
        agreeing = false;
        return reader.feed(rewrite.substr(0, agreed), take);
    };
    sources.files.readPieces(sources.accountFile, [&](std::string_view piece) {
        if (agreeing) {
            const std::string_view expected = rewrite.substr(agreed, piece.size());
            if (expected == piece) {
                agreed += piece.size();
                return true;
            }
            const auto differ = std::mismatch(expected.begin(), expected.end(), piece.begin());
            const auto common = static_cast<std::size_t>(differ.first - expected.begin());
            agreed += common;
            if (!leaveRewrite())
                return false;
            piece.remove_prefix(common);
        }
        return same && reader.feed(piece, take);
    });
    if (agreeing && agreed == rewrite.size()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (textrules::itemName(lines.item(i)) != checkList.item(i))
                throw changedSinceImport(sources);
        }
        return;
    }
    if (agreeing) // the file ends early
        leaveRewrite();
    if (same)
        reader.finish(take);
    if (!same || matched != n)
        throw changedSinceImport(sources);
}

// A password for the account of `logon` and `dn` that `accept` takes, in a bounded number of
// draws.
std::string drawPassword(const PasswordMaker& makePassword, const PasswordCheck& accept,
                         std::string_view logon, std::string_view dn) {
    for (int draws = 1;; ++draws) {
        std::string password = makePassword();
        if (!accept || accept(password, logon, dn))
            return password;
        if (draws == maxDraws)
            throw Failure(FailureCode::TooManyRedraws, texts::tooManyRedraws(logon));
    }
}

std::size_t tickedCount(const CheckListHolder& checkList, std::size_t first, std::size_t last) {
    std::size_t ticked = 0;
    for (std::size_t i = first; i < last; ++i)
        ticked += checkList.isTicked(i) ? 1 : 0;
    return ticked;
}

// Calls `row(logon, dn)` for every ticked line among `lines`, in their order: the cells of its
// row, at most maxDnBytes of the DN. The file's line i is the import's line i, so the rows are
// cut from the import's lines; their logon and DN cells refer to that text instead of copying it.
template <class Row>
void forEachRow(const GenerationSources& sources, ShareRange lines, Row&& row) {
    for (std::size_t i = lines.first; i < lines.last; ++i) {
        if (!sources.checkList.isTicked(i))
            continue;
        const textrules::LineParts parts = textrules::splitLine(sources.lines.item(i));
        row(parts.logon, parts.dn.substr(0, maxDnBytes));
    }
}

// One row per ticked line among `lines`, appended to `rows` in their order.
void appendRows(const GenerationSources& sources, const PasswordMaker& makePassword,
                const PasswordCheck& accept, ShareRange lines, GridRows& rows) {
    forEachRow(sources, lines, [&](std::string_view logon, std::string_view dn) {
        rows.append(logon, drawPassword(makePassword, accept, logon, dn), dn);
    });
}

// Room for the rows of lines [first, last).
void reserveRows(const GenerationSources& sources, ShareRange lines, GridRows& rows) {
    const std::size_t ticked = tickedCount(sources.checkList, lines.first, lines.last);
    rows.reserve(ticked, ticked * typicalPasswordBytes);
}

GridRows assignPasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                         const PasswordCheck& accept) {
    GridRows rows(sources.lines.sharedText());
    reserveRows(sources, {0, sources.checkList.count()}, rows);
    appendRows(sources, makePassword, accept, {0, sources.checkList.count()}, rows);
    return rows;
}

// The passwords of one share of the lines, end to end, with where each one ends.
struct DrawnShare {
    std::string passwords;
    std::vector<std::uint32_t> ends;
};

// The rows drawn in shares of the lines, one maker each, joined in row order. A share ends at
// its first failure; runShares reports the lowest share's, which holds the lowest failing row.
// The shares keep only their passwords; the rows are then made once, in order, their logon and
// DN cells cut from the lines again, so the rows are never held twice.
GridRows assignInShares(const GenerationSources& sources, const std::vector<PasswordMaker>& makers,
                        const PasswordCheck& accept) {
    const std::size_t n = sources.checkList.count();
    const std::size_t shares = makers.size();
    // Each share's room is taken on this thread: the memory then returns to where the later
    // steps allocate theirs, where a thread's own pool would keep it from them.
    std::vector<DrawnShare> drawn(shares);
    for (std::size_t share = 0; share < shares; ++share) {
        const ShareRange lines = shareRange(share, shares, n);
        const std::size_t ticked = tickedCount(sources.checkList, lines.first, lines.last);
        drawn[share].passwords.reserve(ticked * typicalPasswordBytes);
        drawn[share].ends.reserve(ticked);
    }
    runShares(shares, [&](std::size_t share) {
        const ShareRange lines = shareRange(share, shares, n);
        DrawnShare& mine = drawn[share];
        forEachRow(sources, lines, [&](std::string_view logon, std::string_view dn) {
            mine.passwords += drawPassword(makers[share], accept, logon, dn);
            // A share's passwords beyond 4 GiB are beyond any memory they could have.
            if (mine.passwords.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::bad_alloc();
            mine.ends.push_back(static_cast<std::uint32_t>(mine.passwords.size()));
        });
    });
    std::size_t rowCount = 0;
    std::size_t passwordBytes = 0;
    for (const DrawnShare& share : drawn) {
        rowCount += share.ends.size();
        passwordBytes += share.passwords.size();
    }
    GridRows rows(sources.lines.sharedText());
    rows.reserve(rowCount, passwordBytes);
    for (std::size_t share = 0; share < shares; ++share) {
        const DrawnShare& mine = drawn[share];
        std::size_t row = 0;
        forEachRow(sources, shareRange(share, shares, n),
                   [&](std::string_view logon, std::string_view dn) {
                       const std::size_t from = row == 0 ? 0 : mine.ends[row - 1];
                       rows.append(
                           logon,
                           std::string_view(mine.passwords).substr(from, mine.ends[row] - from),
                           dn);
                       ++row;
                   });
        drawn[share] = DrawnShare();
    }
    return rows;
}

// A maker per share when the draws are worth spreading and the source has streams; none
// otherwise. With fewer lines than check list items the file has changed, which the serial
// order reports before it cuts any line.
std::vector<PasswordMaker> shareMakers(const GenerationSources& sources,
                                       const StreamMakers& streams) {
    const std::size_t n = sources.checkList.count();
    const std::size_t workers = workerCount();
    if (!streams || workers < 2 || sources.lines.count() != n ||
        tickedCount(sources.checkList, 0, n) < parallelGenerationRows)
        return {};
    // More shares than threads, so that a thread slowed by other work on the machine leaves its
    // later shares to the others.
    const std::size_t shares = workers * sharesPerWorker;
    std::vector<PasswordMaker> makers;
    makers.reserve(shares);
    for (std::size_t share = 0; share < shares; ++share) {
        makers.push_back(streams());
        if (!makers.back())
            return {};
    }
    return makers;
}

} // namespace

GridRows generatePasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                           const PasswordCheck& accept) {
    return generatePasswords(sources, makePassword, {}, accept);
}

GridRows generatePasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                           const StreamMakers& streams, const PasswordCheck& accept) {
    const std::vector<PasswordMaker> makers = shareMakers(sources, streams);
    if (makers.empty()) {
        refuseChangedFile(sources);
        GridRows rows = assignPasswords(sources, makePassword, accept);
        refuseRepeatedAccounts(rows);
        return rows;
    }
    // The file is read back while the passwords are drawn; its failure is the one reported,
    // whatever else failed, and the rows drawn meanwhile are dropped.
    GridRows rows;
    std::exception_ptr changed;
    try {
        runBeside([&] { rows = assignInShares(sources, makers, accept); },
                  [&] {
                      try {
                          refuseChangedFile(sources);
                      } catch (...) {
                          changed = std::current_exception();
                      }
                  });
    } catch (...) {
        if (changed)
            std::rethrow_exception(changed);
        throw;
    }
    if (changed)
        std::rethrow_exception(changed);
    refuseRepeatedAccounts(rows);
    return rows;
}

} // namespace tarvelin
