// Property: the whole road through the real commands on in-memory files. Whatever the account
// file and the exceptions file hold, the import either refuses it (a NUL byte) and leaves the file
// and the holders as they were, or rewrites it so that the file holds the mark kept aside (or
// one put in front of a first line that begins with its bytes) and the sorted lines, CheckList
// holds the trimmed names with the tick rule's ticks, and importing it again changes nothing. The
// generation right after an import never refuses the file it wrote, and its rows are cut from the
// lines: the untrimmed logon and at most 255 bytes of the DN, for the ticked items only, the same
// again with every item ticked. The export then writes a list of exactly those rows.
//
// Input: the exceptions file, a 0x1E byte, the account file (no 0x1E: no exceptions).

#include "accounts/GridRows.h"
#include "export/PasswordExport.h"
#include "platform/Failure.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"
#include "support/SessionRig.h"
#include "text/LineSplitter.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using tarvelin::testing::MemoryFileSystem;

constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr char fileSeparator = '\x1e';
constexpr std::size_t maxDnBytes = 255;
const std::string accountPath = "/daten/konten.txt";
const std::string exceptionsPath = "/programm/ausnahmen.txt";
const std::string scriptPath = "/daten/pw.vbs";
const std::string listPath = "/daten/pw.txt";

std::string_view withoutMark(std::string_view text) {
    return text.substr(0, bom.size()) == bom ? text.substr(bom.size()) : text;
}

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The window's road on in-memory files.
struct Road : tarvelin::testing::SessionRig {
    Road()
        : tarvelin::testing::SessionRig(fs, exceptionsPath) {}
    void import() {
        dialog.willConfirm(accountPath);
        tarvelin::testing::SessionRig::import();
    }
    void generate() {
        tarvelin::testing::SessionRig::generate(
            [this] { return "pw" + std::to_string(++passwords); });
    }

    MemoryFileSystem fs;
    int passwords = 0;
};

// The logon and DN cells of the ticked lines: logon before the separator untrimmed, DN after it
// cut to 255 bytes (the whole line's first 255 without a separator), in the order of Liste.
// Marks at a line's start (files joined with cat) are no part of either.
std::vector<std::pair<std::string, std::string>>
tickedCells(const Road& road, const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> cells;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!road.CheckList.isTicked(i))
            continue;
        std::string_view line = lines[i];
        while (line.substr(0, bom.size()) == bom)
            line.remove_prefix(bom.size());
        const std::size_t tab = line.find('\t');
        const std::size_t sep = tab != std::string_view::npos ? tab : line.find(';');
        cells.emplace_back(sep == std::string_view::npos ? "" : line.substr(0, sep),
                           sep == std::string_view::npos ? line.substr(0, maxDnBytes)
                                                         : line.substr(sep + 1, maxDnBytes));
    }
    return cells;
}

// Whether two of the cells name one account: the same trimmed logon name or the same script DN
// under ASCII folding, neither empty.
bool nameAnAccountTwice(const std::vector<std::pair<std::string, std::string>>& cells) {
    std::set<std::string> logons;
    std::set<std::string> dns;
    bool twice = false;
    const auto seen = [&twice](std::set<std::string>& set, const std::string& key) {
        if (!key.empty() && !set.insert(folded(key)).second)
            twice = true;
    };
    for (const auto& [logon, dn] : cells) {
        seen(logons, std::string(tarvelin::textrules::trim(logon)));
        seen(dns, tarvelin::scriptDn(dn));
    }
    return twice;
}

// One generation: the table must hold one row per ticked line, or, when two of them name one
// account, the generation is refused and the table stays as it was.
void generateAndCheck(Road& road, const std::vector<std::string>& lines) {
    const auto cells = tickedCells(road, lines);
    const bool refuse = nameAnAccountTwice(cells);
    const tarvelin::GridRows& rows = road.session.rows();
    const std::size_t rowsBefore = rows.size();
    const std::string passwordBefore(rowsBefore > 0 ? rows.cell(0, 1) : std::string_view());
    try {
        road.generate();
    } catch (const tarvelin::Failure& failure) {
        if (!refuse || failure.code() != tarvelin::FailureCode::DuplicateAccount ||
            rows.size() != rowsBefore || (rowsBefore > 0 && rows.cell(0, 1) != passwordBefore))
            std::abort();
        return;
    }
    if (refuse)
        std::abort();
    std::size_t row = 0;
    for (const auto& [logon, dn] : cells) {
        if (row >= rows.size() || rows.cell(row, 0) != logon || rows.cell(row, 2) != dn ||
            rows.cell(row, 1).rfind("pw", 0) != 0)
            std::abort();
        ++row;
    }
    if (rows.size() != row || !road.skripterstellen.isEnabled())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find(fileSeparator);
    const std::string exceptions(cut == std::string_view::npos ? "" : input.substr(0, cut));
    const std::string account(cut == std::string_view::npos ? input : input.substr(cut + 1));

    Road road;
    road.fs.put(accountPath, account);
    road.fs.put(exceptionsPath, exceptions);
    try {
        road.import();
    } catch (const tarvelin::Failure& failure) {
        // Only a NUL byte is refused here, and then nothing has changed.
        const bool nul =
            account.find('\0') != std::string::npos || exceptions.find('\0') != std::string::npos;
        if (!nul || failure.code() != tarvelin::FailureCode::NulByte ||
            road.fs.bytes(accountPath) != account || road.CheckList.count() != 0 ||
            road.pwerstellen.isEnabled())
            std::abort();
        return 0;
    }
    if (account.find('\0') != std::string::npos || exceptions.find('\0') != std::string::npos ||
        !road.pwerstellen.isEnabled() || !road.boxes.shown.empty())
        std::abort(); // a NUL byte got through, or the import did not complete

    // The file: the mark if there was one, then the lines sorted, each with CR LF.
    const bool hadMark = account.substr(0, bom.size()) == bom;
    std::vector<std::string> lines = tarvelin::splitLines(withoutMark(account));
    const std::vector<std::string> sorted = road.Liste.lines();
    {
        std::vector<std::string> a = lines;
        std::vector<std::string> b = sorted;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b)
            std::abort(); // a line was lost, added or changed
    }
    // A first line that itself begins with the mark's bytes gets a mark in front, or the next
    // reading would take its bytes for the mark.
    const bool markInFront =
        hadMark || (!sorted.empty() && sorted.front().substr(0, bom.size()) == bom);
    std::string expectedFile(markInFront ? bom : "");
    for (const std::string& line : sorted)
        expectedFile += line + "\r\n";
    const std::string rewritten = road.fs.bytes(accountPath);
    if (rewritten != expectedFile)
        std::abort();

    // CheckList: one trimmed name per line, ticked by the rule.
    std::vector<std::string> exceptionLines = tarvelin::splitLines(withoutMark(exceptions));
    for (std::string& line : exceptionLines) {
        std::string_view content = line; // a mark at a line's start is no part of the name
        while (content.substr(0, bom.size()) == bom)
            content.remove_prefix(bom.size());
        line = folded(content);
    }
    if (road.CheckList.count() != sorted.size())
        std::abort();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string name(
            tarvelin::textrules::trim(tarvelin::textrules::splitLine(sorted[i]).logon));
        const bool excluded = std::find(exceptionLines.begin(), exceptionLines.end(),
                                        folded(name)) != exceptionLines.end();
        if (road.CheckList.item(i) != name ||
            road.CheckList.isTicked(i) != (!name.empty() && !excluded))
            std::abort();
    }

    // The generation right after the import, with the import's ticks and with all ticked.
    generateAndCheck(road, sorted);
    for (std::size_t i = 0; i < road.CheckList.count(); ++i)
        road.CheckList.setTicked(i, true);
    generateAndCheck(road, sorted);

    // The export of that table: one list line per row, logon TAB password.
    road.dialog.willConfirm(scriptPath);
    tarvelin::ExportRequest request;
    request.existingList = tarvelin::ExistingOutput::Ask;
    tarvelin::testing::exportAsWindow(road.session.rows(), request, road.dialog, road.boxes,
                                      road.fs);
    std::string expectedList;
    const tarvelin::GridRows& rows = road.session.rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
        expectedList.append(rows.cell(r, 0)).append("\t").append(rows.cell(r, 1)).append("\r\n");
    if (!road.fs.exists(scriptPath) || road.fs.bytes(listPath) != expectedList)
        std::abort();

    // Importing the rewritten file again changes nothing.
    const std::vector<std::string> items = road.items();
    road.import();
    if (road.fs.bytes(accountPath) != rewritten || road.items() != items)
        std::abort();
    return 0;
}
