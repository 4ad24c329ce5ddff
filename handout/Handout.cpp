/*
 * Lays out handout slips on the page, builds the handout's name, date and path texts, and writes
 * the PDF as a staged output file. writeHandoutFile checks the protected paths first, then refuses
 * a symbolic link, then handles an existing file as `existing` says. Only then does it stage a
 * file, draw into it through the lazily loaded slips module, and commit it, so a refusal creates
 * nothing.
 */
#include "handout/Handout.h"

#include "export/ListPath.h"
#include "handout/HandoutTexts.h"
#include "handout/SlipsModule.h"
#include "passwords/DirectoryPolicy.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/FileTexts.h"
#include "platform/LoadedModule.h"
#include "text/Encoding.h"

#include <array>
#include <memory>

namespace tarvelin {

handout::SlipBox handout::slipBox(int index) {
    // The index wraps per page, so the page itself is the caller's concern. Example: index 13
    // gives onPage 3, row 1 and column 1, so left is margin + slipWidth and top is margin +
    // headerHeight + slipHeight.
    const int onPage = index % slipsPerPage;
    const int row = onPage / columns;
    const int column = onPage % columns;
    return {margin + column * slipWidth, margin + headerHeight + row * slipHeight};
}

std::string handoutName(std::string_view dnCell) {
    return encoding::displayText(DirectoryPolicy::firstRdnValue(dnCell));
}

std::string defaultOperatorLine(bool mustChange) {
    return mustChange ? std::string(texts::slipMustChangeLine) : std::string();
}

std::string handoutDate(std::time_t when) {
    std::tm local{};
    // A time that localtime_r cannot convert gives an empty date rather than a throw.
    if (!localtime_r(&when, &local))
        return {};
    std::array<char, 16> text{};
    // "dd.mm.yyyy" needs 10 bytes plus the terminator, which fits in 16. If strftime overflows it
    // returns 0, and the result is empty.
    const std::size_t n = std::strftime(text.data(), text.size(), "%d.%m.%Y", &local);
    return std::string(text.data(), n);
}

std::string handoutPathFor(std::string_view scriptPath) {
    return besideListPath(listPathFor(scriptPath), ".pdf");
}

void writeHandout(const GridRows& table, OutputFile& out, const HandoutOptions& options) {
    // Loaded on the first handout only: a run without slips never maps cairo and Pango.
    static const handout::SlipsModule& slips = loadModule<handout::SlipsModule>();
    slips.writeHandout(table, out, options);
}

std::vector<std::string> protectedHandoutPaths(const std::string& accountFile,
                                               const std::string& exceptionsFile,
                                               const std::string& scriptFile) {
    return {accountFile, exceptionsFile, scriptFile, listPathFor(scriptFile)};
}

void refuseProtectedHandoutPath(FileSystem& files, const std::string& path,
                                const std::vector<std::string>& protectedPaths) {
    for (const std::string& kept : protectedPaths) {
        if (wouldReplace(files, path, kept))
            throw Failure(FailureCode::HandoutProtected, texts::handoutIsProtected(path));
    }
}

bool writeHandoutFile(FileSystem& files, const std::string& path, const GridRows& table,
                      const HandoutOptions& options, const std::vector<std::string>& protectedPaths,
                      ExistingOutput existing) {
    refuseProtectedHandoutPath(files, path, protectedPaths);
    if (files.isLink(path))
        throw Failure(FailureCode::OutputIsLink, texts::outputIsLink(path));
    // With Replace no lookup happens at all. Ask returns false and Refuse throws, both before any
    // file is staged.
    if (existing != ExistingOutput::Replace && files.identify(path).has_value()) {
        if (existing == ExistingOutput::Refuse)
            throw Failure(FailureCode::HandoutProtected, texts::handoutExistsRefused(path));
        return false;
    }
    // As script and list: a new private file that takes the path only once it is complete.
    const std::unique_ptr<StagedOutputs> staged = files.stageOutputs({path});
    writeHandout(table, staged->file(0), options);
    staged->commit();
    return true;
}

} // namespace tarvelin
