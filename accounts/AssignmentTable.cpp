#include "AssignmentTable.h"

#include "CheckListHolder.h"
#include "CommandSwitch.h"
#include "Failure.h"
#include "FileSystem.h"
#include "Grid.h"
#include "HugePages.h"
#include "LineReader.h"
#include "SortedLineList.h"
#include "TextField.h"
#include "TextRules.h"
#include "Texts.h"

namespace tarvelin {
namespace {

// Draws for one account, bounding the redraws so that a check no password can pass ends the
// command instead of the program.
constexpr int maxDraws = 1000;

// True when `text` holds exactly the lines of Liste in order and nothing after them, and line i
// gives item i of CheckList by the separator rule, trimmed. Only then do the ticks of CheckList
// belong to the lines they are paired with.
bool matchesLastImport(std::string_view text, const SortedLineList& liste,
                       const CheckListHolder& checkList) {
    const std::size_t n = checkList.count();
    if (liste.count() != n)
        return false;
    LineReader reader(text);
    for (std::size_t i = 0; i < n; ++i) {
        if (reader.atEnd())
            return false;
        const std::string_view line = reader.nextView();
        if (line != liste.item(i) || textrules::itemName(line) != checkList.item(i))
            return false;
    }
    return reader.atEnd();
}

} // namespace

void AssignmentTable::run() {
    const std::string& path = m_holders.datei.text();
    const SortedLineList& liste = m_holders.Liste;
    const CheckListHolder& checkList = m_holders.CheckList;

    // The whole file first; its I/O failure leaves everything as it was.
    const LoadedFile file = m_files.readWhole(path);
    std::string_view text = file.bytes;
    if (text.substr(0, textrules::utf8Bom.size()) == textrules::utf8Bom)
        text.remove_prefix(textrules::utf8Bom.size());
    if (!matchesLastImport(text, liste, checkList))
        throw Failure(FailureCode::AccountsChanged, texts::accountsChangedSinceImport(path));

    // The file's line i is Liste's line i, so the rows are cut from Liste.
    const std::size_t n = checkList.count();
    std::size_t ticked = 0;
    for (std::size_t i = 0; i < n; ++i)
        ticked += checkList.isTicked(i) ? 1 : 0;
    // One row to spare: the table may put its header row in front and keep the block as it is.
    std::vector<Grid::Row> rows;
    rows.reserve(ticked + 1);
    adviseHugePages(rows.data(), rows.capacity() * sizeof(Grid::Row));
    for (std::size_t i = 0; i < n; ++i) {
        if (!checkList.isTicked(i))
            continue;
        const std::string_view line = liste.item(i);
        const std::size_t separator = textrules::separatorIndex(line);
        Grid::Row& row = rows.emplace_back();
        if (separator == std::string_view::npos) {
            row[2] = line.substr(0, maxDnBytes);
        } else {
            row[0] = line.substr(0, separator);
            row[2] = line.substr(separator + 1, maxDnBytes);
        }
        int draws = 0;
        for (;;) {
            row[1] = m_makePassword();
            if (!m_accept || m_accept(row[1], row[0], row[2]))
                break;
            if (++draws == maxDraws)
                throw Failure(FailureCode::TooManyRedraws, texts::tooManyRedraws(row[0]));
        }
    }

    m_holders.gitter.commitRows(std::move(rows));
    m_holders.skripterstellen.enable();
}

} // namespace tarvelin
