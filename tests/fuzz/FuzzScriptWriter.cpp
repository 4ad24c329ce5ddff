// Property: every line of the script parses as its template with one VBScript string literal,
// and the literal's unquoted content is exactly the script DN or the password of its row; the
// list holds the cells unchanged.

#include "FileSystem.h"
#include "Grid.h"
#include "ScriptDn.h"
#include "ScriptWriter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class MemoryOutput final : public tarvelin::OutputFile {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    void close() override {}
    std::string text;
};

// Reads a VBScript string literal starting at `pos` (just after the opening quote); returns
// its content and moves `pos` past the closing quote. Aborts on an unterminated literal.
std::string readLiteral(std::string_view line, std::size_t& pos) {
    std::string content;
    for (;;) {
        if (pos >= line.size())
            std::abort();
        const char c = line[pos++];
        if (c != '"') {
            content += c;
            continue;
        }
        if (pos < line.size() && line[pos] == '"') {
            content += '"';
            ++pos;
            continue;
        }
        return content;
    }
}

std::string expectTemplate(std::string_view line, std::string_view before, std::string_view after) {
    if (line.substr(0, before.size()) != before)
        std::abort();
    std::size_t pos = before.size();
    std::string content = readLiteral(line, pos);
    if (line.substr(pos) != after)
        std::abort(); // something after the literal: it could run as code
    return content;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Cells come from account lines: no CR or LF can be in them.
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find_first_of("\r\n") != std::string::npos)
        return 0;
    std::vector<tarvelin::Grid::Row> rows;
    std::size_t start = 0;
    while (start < input.size() && rows.size() < 64) {
        tarvelin::Grid::Row row;
        for (auto& cell : row) {
            if (start > input.size())
                break; // the input ended inside this row: its last cells stay empty
            auto end = input.find('\x1f', start);
            if (end == std::string::npos)
                end = input.size();
            cell = input.substr(start, end - start);
            start = end + 1;
        }
        rows.push_back(row);
    }
    tarvelin::Grid grid;
    grid.commitRows(rows);
    MemoryOutput script;
    MemoryOutput list;
    tarvelin::writeExportFiles(grid, script, list);

    std::vector<std::string_view> lines;
    std::string_view rest = script.text;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        if (end == std::string_view::npos)
            std::abort(); // every line ends with CR LF
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    if (lines.size() != 1 + 4 * rows.size() || lines[0] != "Const ADS_PROPERTY_UPDATE = 2")
        std::abort();
    std::string expectedList;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto* block = &lines[1 + 4 * r];
        if (expectTemplate(block[0], "Set objUser = GetObject(\"LDAP://", ")") !=
            tarvelin::scriptDn(rows[r][2]))
            std::abort();
        if (expectTemplate(block[1], "objuser.setpassword(\"", ")") != rows[r][1])
            std::abort();
        if (block[2] != "objUser.SetInfo" || !block[3].empty())
            std::abort();
        expectedList += rows[r][0] + "\t" + rows[r][1] + "\r\n";
    }
    if (list.text != expectedList)
        std::abort();
    return 0;
}
