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

// Two ticked items for one account would give it two passwords, of which the list promises the
// first while the script sets the last. An account is the same when its trimmed logon name is,
// or the DN that the script binds (as the script writes it, under ASCII case folding, as the
// directory compares it); an empty one names no account and is never a repeat. Checked on the
// lines, so the check's table is gone before the rows are made; their cells are the lines'.
void refuseRepeatedAccounts(const GenerationSources& sources) {
    const SortedLineList& lines = sources.lines;
    const CheckListHolder& checkList = sources.checkList;
    // Fewer lines than items: a changed file, which is reported before this.
    const std::size_t n = std::min(lines.count(), checkList.count());
    FoldedDuplicates repeats;
    const auto logonOf = [&](std::size_t i) {
        return textrules::trim(cellsOfLine(lines.item(i)).logon);
    };
    const auto logons = repeats.firstRepeat(n, [&](std::size_t i, std::string&) {
        return checkList.isTicked(i) ? logonOf(i) : std::string_view();
    });
    if (logons)
        throw Failure(FailureCode::DuplicateAccount,
                      texts::duplicateLogon(logonOf(logons->second)));
    const auto dns = repeats.firstRepeat(n, [&](std::size_t i, std::string& buffer) {
        return checkList.isTicked(i) ? scriptDnView(cellsOfLine(lines.item(i)).dn, buffer)
                                     : std::string_view();
    });
    if (dns)
        throw Failure(FailureCode::DuplicateAccount,
                      texts::duplicateDn(scriptDn(cellsOfLine(lines.item(dns->second)).dn)));
}

// The same, its failure kept to be reported after any failure of the draws, which a check
// after them would have let come first.
std::exception_ptr repeatedAccount(const GenerationSources& sources) {
    try {
        refuseRepeatedAccounts(sources);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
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
        // Items read from these very lines are their names already.
        if (checkList.namesAreOf(lines.sharedLines()))
            return;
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

// Calls `row(i, cells)` for every ticked line i among `lines`, in their order, with the cells
// of its row. The file's line i is the import's line i, so the rows are cut from the import's
// lines.
template <class Row>
void forEachRow(const GenerationSources& sources, ShareRange lines, Row&& row) {
    for (std::size_t i = lines.first; i < lines.last; ++i) {
        if (sources.checkList.isTicked(i))
            row(i, cellsOfLine(sources.lines.item(i)));
    }
}

// Room for the rows of lines [first, last), taken on the generation's own thread: the memory
// then returns to where the later steps allocate theirs, where a thread's own pool would keep
// it from them.
GridRows::Run roomForRun(const GenerationSources& sources, ShareRange lines) {
    const std::size_t ticked = tickedCount(sources.checkList, lines.first, lines.last);
    GridRows::Run run;
    run.lines.reserve(ticked);
    run.passwords.reserve(ticked * typicalPasswordBytes);
    run.ends.reserve(ticked);
    return run;
}

// One row per ticked line among `lines`, appended to `run` in their order. Line numbers, and a
// run's passwords, beyond 32 bits are beyond any memory they could have.
void drawRun(const GenerationSources& sources, const PasswordMaker& makePassword,
             const PasswordCheck& accept, ShareRange lines, GridRows::Run& run) {
    if (lines.last > std::numeric_limits<std::uint32_t>::max())
        throw std::bad_alloc();
    forEachRow(sources, lines, [&](std::size_t i, const LineCells& cells) {
        run.passwords += drawPassword(makePassword, accept, cells.logon, cells.dn);
        if (run.passwords.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        run.lines.push_back(static_cast<std::uint32_t>(i));
        run.ends.push_back(static_cast<std::uint32_t>(run.passwords.size()));
    });
}

GridRows assignPasswords(const GenerationSources& sources, const PasswordMaker& makePassword,
                         const PasswordCheck& accept) {
    const ShareRange all{0, sources.checkList.count()};
    std::vector<GridRows::Run> runs;
    runs.push_back(roomForRun(sources, all));
    drawRun(sources, makePassword, accept, all, runs.back());
    return GridRows(sources.lines.sharedLines(), std::move(runs));
}

// The rows drawn in shares of the lines, one maker and one run each, in row order. A share ends
// at its first failure; runShares reports the lowest share's, which holds the lowest failing
// row.
GridRows assignInShares(const GenerationSources& sources, const std::vector<PasswordMaker>& makers,
                        const PasswordCheck& accept) {
    const std::size_t n = sources.checkList.count();
    const std::size_t shares = makers.size();
    std::vector<GridRows::Run> runs;
    runs.reserve(shares);
    for (std::size_t share = 0; share < shares; ++share)
        runs.push_back(roomForRun(sources, shareRange(share, shares, n)));
    runShares(shares, [&](std::size_t share) {
        drawRun(sources, makers[share], accept, shareRange(share, shares, n), runs[share]);
    });
    return GridRows(sources.lines.sharedLines(), std::move(runs));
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
        const std::exception_ptr repeated = repeatedAccount(sources);
        GridRows rows = assignPasswords(sources, makePassword, accept);
        if (repeated)
            std::rethrow_exception(repeated);
        return rows;
    }
    // Checked before the draws, reported after all of theirs and the file's.
    const std::exception_ptr repeated = repeatedAccount(sources);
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
    if (repeated)
        std::rethrow_exception(repeated);
    return rows;
}

} // namespace tarvelin
