#include "accounts/AccountImport.h"

#include "accounts/AccountTexts.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Parallel.h"
#include "text/LineSplitter.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <unordered_set>

namespace tarvelin {
namespace {

// A whole-file load for a list: the bytes and identity of `path`, or the load's failure.
// A file holding a NUL byte (UTF-16, binary) is refused as a whole, so no list is ever filled
// from part of it and the account file is never rewritten shortened.
LoadedFile loadForList(FileReading& files, const std::string& path,
                       LoadRoom room = LoadRoom::None) {
    LoadedFile loaded;
    try {
        loaded = files.readWhole(path, room);
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::Io)
            throw;
        throw Failure(FailureCode::FileOpen, texts::fileCannotBeOpened(path));
    }
    if (loaded.bytes.find('\0') != std::string::npos)
        throw Failure(FailureCode::NulByte, texts::fileHoldsNul(path));
    return loaded;
}

// The tick rule for all items at once: not ticked when the name is empty or equals an
// exceptions line under ASCII case folding. Folding both sides into a set gives the same
// answer as comparing with every line, at one lookup per item.
std::vector<std::uint8_t> ticksFor(const SharedLines& lines,
                                   const std::vector<std::string>& exceptions) {
    std::unordered_set<std::string> folded;
    folded.reserve(exceptions.size());
    // Equal under folding means equal in length: a name of a length no exceptions line has
    // needs no lookup.
    constexpr std::size_t indexedLengths = 4096; // longer lines are merely noted
    std::vector<std::uint8_t> hasLength;
    bool longerLine = false;
    for (const std::string& exceptionsLine : exceptions) {
        // Exceptions files joined with cat: a mark at a line's start is no part of its name.
        const std::string_view line = textrules::lineContent(exceptionsLine);
        folded.insert(textrules::asciiLower(line));
        if (line.size() >= indexedLengths) {
            longerLine = true;
            continue;
        }
        if (hasLength.size() <= line.size())
            hasLength.resize(line.size() + 1, 0);
        hasLength[line.size()] = 1;
    }
    std::vector<std::uint8_t> ticks(lines.count(), 0);
    const std::size_t shares = sharesFor(lines.count());
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, lines.count());
        std::string scratch;
        for (std::size_t i = range.first; i < range.last; ++i) {
            const std::string_view name = textrules::itemName(lines.item(i));
            if (name.empty())
                continue;
            const bool lengthOccurs =
                name.size() < hasLength.size() ? hasLength[name.size()] != 0 : longerLine;
            if (!lengthOccurs) {
                ticks[i] = 1;
                continue;
            }
            scratch.assign(name);
            for (char& c : scratch)
                c = textrules::asciiLower(c);
            ticks[i] = folded.count(scratch) == 0 ? 1 : 0;
        }
    });
    return ticks;
}

// The former lines' text read again from their file after a failed load. When that file no
// longer holds it, or cannot be read, the list is left empty: the import's own failure is the
// one reported.
void restoreFormerText(FileReading& files, const ImportTargets& targets) {
    try {
        std::string text;
        files.readWholeInto(targets.linesFile, text);
        targets.lines.restoreText(std::move(text));
    } catch (...) {
        targets.lines = SortedLineList();
    }
}

} // namespace

ImportStart startImport(FileSystem& files, const std::string& path) {
    if (!files.isExistingFile(path))
        return ImportStart::NotAFile;
    try {
        return files.restoreInterruptedRewrite(path) ? ImportStart::RestoredBackup
                                                     : ImportStart::Ready;
    } catch (const std::bad_alloc&) {
        throw Failure(FailureCode::LineInsert, std::string(texts::lineInsertError));
    }
}

void importAccounts(const std::string& path, const ImportTargets& targets,
                    const ImportSources& sources) {
    FileSystem& files = sources.files;
    try {
        // The account lines in their order; a byte-order mark is kept aside. The loaded bytes
        // stay until the rewrite has compared the file with them and is in the file; it is then
        // read back into their memory, which has room for it: its text (every line followed by
        // CR LF, a mark in front) is at most twice as long, plus five bytes.
        static_assert(roomBeyondDouble >= textrules::utf8Bom.size() + textrules::lineEnd.size());
        // The former lines' text goes before the new file is loaded, so that two files' texts
        // are never held at once; should the load fail, the former file gives it back. The
        // check list keeps the former names meanwhile, in copies of its own.
        targets.checkList.copyNames();
        const bool released = !targets.linesFile.empty() && targets.lines.releaseText();
        std::optional<LoadedFile> account;
        try {
            account = loadForList(files, path, LoadRoom::Doubled);
        } catch (...) {
            if (released)
                restoreFormerText(files, targets);
            throw;
        }
        // The new bytes are accepted: the former lines go before these are cut and sorted. What
        // a later failure leaves needs them no more (the check list keeps the former names until
        // the rewrite has succeeded).
        targets.lines = SortedLineList();
        PendingRewrite pending = [&] {
            bool hadBom = false;
            const std::string_view text = textrules::withoutBom(account->bytes, hadBom);
            return SortedLineList::order(text, sources.collation, hadBom);
        }();

        try {
            // The exceptions, in file order; a byte-order mark is not part of the first name.
            {
                const LoadedFile exceptions = loadForList(files, sources.exceptionsPath);
                bool hadBom = false;
                targets.exceptions.replace(
                    splitLines(textrules::withoutBom(exceptions.bytes, hadBom)));
            }
            // The ordered lines back over the account file, refused if it changed since its
            // load, written as they are copied in order, so that their text is never held
            // beside the loaded one. The check list is untouched until this has succeeded.
            files.replaceContent(path,
                                 {pending.size(),
                                  [&](const auto& write) {
                                      pending.produce(write);
                                  }},
                                 *account);
        } catch (...) {
            // The new lines stay in the list all the same: what the steps before the failing
            // one did stays done.
            try {
                targets.lines.keep(std::move(pending));
            } catch (const std::bad_alloc&) {
                // the list holds what it took so far: nothing
            }
            throw;
        }

        // The rewrite read back into the loaded bytes' memory, and taken as the list only if
        // it is exactly what was written: a change right after the rewrite would otherwise
        // give lines that were never sorted, or cut where no line ends.
        std::string rewrite = std::move(account->bytes);
        account.reset();
        files.readWholeInto(path, rewrite);
        if (!targets.lines.take(std::move(pending), std::move(rewrite)))
            throw Failure(FailureCode::AccountsChanged, texts::accountsChangedSinceImport(path));

        // One trimmed name per account line with its tick, put in as one change; the names are
        // read from the lines, which the check list shares.
        SharedLines lines = targets.lines.sharedLines();
        std::vector<std::uint8_t> ticks = ticksFor(lines, targets.exceptions.lines());
        targets.checkList.assign(std::move(lines), std::move(ticks));
    } catch (const std::bad_alloc&) {
        throw Failure(FailureCode::LineInsert, std::string(texts::lineInsertError));
    }
}

} // namespace tarvelin
