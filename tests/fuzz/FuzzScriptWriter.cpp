// Property: whatever the cells hold, both scripts say exactly what the table says and nothing
// more. In the VBScript every line parses as its template with one string literal whose
// unquoted content is the script DN or the password of its row, and the file is those bytes,
// or for a UTF-8 table with text beyond ASCII that text in UTF-16LE behind its mark; in the
// PowerShell script every single-quoted literal, read as UTF-8 after the byte-order mark every such
// script has, decodes to the script DN, the LDAP path, the password or the script's own text (a
// cell that is not UTF-8 read as Windows-1252, whose five unassigned bytes refuse the script), and
// the code around the literals is that of a table of harmless texts. With and without the
// must-change option; the list holds the cells unchanged.

#include "accounts/GridRows.h"
#include "export/PowerShellWriter.h"
#include "export/ScriptWriter.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "reference/ScriptBlock.h"
#include "reference/TableRows.h"
#include "text/Encoding.h"
#include "text/ScriptDn.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Rows = std::vector<tarvelin::reference::Row>;

constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr char cellSeparator = '\x1f';
constexpr std::size_t maxRows = 64;

class MemoryOutput final : public tarvelin::OutputFile {
public:
    explicit MemoryOutput(std::vector<const MemoryOutput*>& closings)
        : m_closings(closings) {}
    void write(std::string_view bytes) override {
        if (closed)
            std::abort(); // written after close
        text.append(bytes);
    }
    void close() override {
        if (closed)
            std::abort(); // closed twice
        closed = true;
        m_closings.push_back(this);
    }
    std::string text;
    bool closed = false;

private:
    std::vector<const MemoryOutput*>& m_closings;
};

// Both files through the export's own entry point; the list is closed first, each once.
std::pair<std::string, std::string> exportFiles(const Rows& rows, tarvelin::ScriptOptions options) {
    std::vector<const MemoryOutput*> closings;
    MemoryOutput script(closings);
    MemoryOutput list(closings);
    tarvelin::writeExportFiles(tarvelin::reference::gridRows(rows), script, list, options);
    if (closings.size() != 2 || closings[0] != &list || closings[1] != &script)
        std::abort();
    return {script.text, list.text};
}

std::vector<std::string_view> crlfLines(std::string_view rest) {
    std::vector<std::string_view> lines;
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        if (end == std::string_view::npos)
            std::abort(); // every line ends with CR LF
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end + 2);
    }
    return lines;
}

// ---- VBScript ---------------------------------------------------------------------------------

// Reads a VBScript string literal starting at `pos` (just after the opening quote); returns
// its content and moves `pos` past the closing quote. Aborts on an unterminated literal.
std::string readVbLiteral(std::string_view line, std::size_t& pos) {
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
    std::string content = readVbLiteral(line, pos);
    if (line.substr(pos) != after)
        std::abort(); // something after the literal: it could run as code
    return content;
}

void checkVbScript(const Rows& rows, bool mustChange, std::string_view script) {
    const std::vector<std::string_view> lines = crlfLines(script);
    const std::size_t blockLines = mustChange ? 5 : 4;
    if (lines.size() != 1 + blockLines * rows.size() || lines[0] != "Const ADS_PROPERTY_UPDATE = 2")
        std::abort();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto* block = &lines[1 + blockLines * r];
        if (expectTemplate(block[0], "Set objUser = GetObject(\"LDAP://", ")") !=
            tarvelin::scriptDn(rows[r][2]))
            std::abort();
        if (expectTemplate(block[1], "objuser.setpassword(\"", ")") != rows[r][1])
            std::abort();
        std::size_t next = 2;
        if (mustChange && block[next++] != "objUser.Put \"pwdLastSet\", 0")
            std::abort();
        if (block[next] != "objUser.SetInfo" || !block[next + 1].empty())
            std::abort();
    }
}

// ---- PowerShell -------------------------------------------------------------------------------

// Strict UTF-8 (RFC 3629): no overlong forms, surrogates, code points above U+10FFFF or
// truncated sequences.
bool isStrictUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            n = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false; // truncated
        const auto second = static_cast<unsigned char>(s[i + 1]);
        if (second < lo || second > hi)
            return false;
        for (std::size_t k = 2; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n + 1;
    }
    return true;
}

// The length of a PowerShell single quote at `i`: "'" and U+2018..U+201B, which are E2 80 98..9B
// in UTF-8 and the bytes 82, 91, 92 in Windows-1252 (U+201B has no byte there); 0 for none.
std::size_t quoteAt(std::string_view s, std::size_t i, bool utf8) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\'')
        return 1;
    if (utf8)
        return c == 0xE2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       static_cast<unsigned char>(s[i + 2]) >= 0x98 &&
                       static_cast<unsigned char>(s[i + 2]) <= 0x9B
                   ? 3
                   : 0;
    return c == 0x82 || c == 0x91 || c == 0x92 ? 1 : 0;
}

// A line cut into code and literals, in order; a literal's text is its decoded content.
struct Token {
    bool literal = false;
    std::string text;
};

// One line as PowerShell's tokenizer sees it: outside a literal "#" starts a comment that runs to
// the end of the line; inside, a quote followed by another stands for the second one, a lone
// quote ends it.
std::vector<Token> psTokens(std::string_view line, bool utf8) {
    std::vector<Token> tokens;
    auto code = [&tokens]() -> std::string& {
        if (tokens.empty() || tokens.back().literal)
            tokens.push_back({false, {}});
        return tokens.back().text;
    };
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '#') {
            code().append(line.substr(i));
            break;
        }
        const std::size_t open = quoteAt(line, i, utf8);
        if (open == 0) {
            code().push_back(line[i++]);
            continue;
        }
        i += open;
        std::string content;
        for (;;) {
            if (i >= line.size())
                std::abort(); // unterminated: the rest of the line became text
            const std::size_t q = quoteAt(line, i, utf8);
            if (q == 0) {
                content.push_back(line[i++]);
                continue;
            }
            const std::size_t q2 = i + q < line.size() ? quoteAt(line, i + q, utf8) : 0;
            if (q2 == 0) {
                i += q;
                break;
            }
            content.append(line.substr(i + q, q2));
            i += q + q2;
        }
        tokens.push_back({true, std::move(content)});
    }
    return tokens;
}

// Whether the writer cut a text between `a` and `b`: a ends with the first two bytes of the
// UTF-8 form of U+2018..U+201B and b starts with its third.
bool cutBetween(const std::string& a, const std::string& b) {
    return a.size() >= 2 && a.compare(a.size() - 2, 2, "\xE2\x80") == 0 && !b.empty() &&
           static_cast<unsigned char>(b[0]) >= 0x98 && static_cast<unsigned char>(b[0]) <= 0x9B;
}

// Joins each ('..E2 80' + '9x..' ..) that the writer made of one text back into one literal.
void joinCutLiterals(std::vector<Token>& tokens) {
    for (std::size_t k = 1; k + 2 < tokens.size(); ++k) {
        if (!tokens[k].literal || tokens[k - 1].text.empty() || tokens[k - 1].text.back() != '(')
            continue;
        std::size_t last = k;
        while (last + 2 < tokens.size() && tokens[last + 1].text == " + " &&
               tokens[last + 2].literal && cutBetween(tokens[last].text, tokens[last + 2].text))
            last += 2;
        if (last == k || last + 1 >= tokens.size() || tokens[last + 1].text.empty() ||
            tokens[last + 1].text.front() != ')')
            continue;
        for (std::size_t j = k + 2; j <= last; j += 2)
            tokens[k].text += tokens[j].text;
        tokens[k - 1].text.pop_back();
        tokens[last + 1].text.erase(0, 1);
        tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k + 1),
                     tokens.begin() + static_cast<std::ptrdiff_t>(last + 1));
    }
}

struct PsReading {
    std::vector<std::string> code;     // each line with every literal replaced by ''
    std::vector<std::string> literals; // all literals in order
};

// The lines of a script (its byte-order mark removed) as read in UTF-8 or in Windows-1252.
PsReading readPowerShell(std::string_view script, bool utf8) {
    PsReading reading;
    for (const std::string_view line : crlfLines(script)) {
        std::vector<Token> tokens = psTokens(line, utf8);
        joinCutLiterals(tokens);
        std::string& code = reading.code.emplace_back();
        for (Token& t : tokens) {
            code += t.literal ? "''" : t.text;
            if (t.literal)
                reading.literals.push_back(std::move(t.text));
        }
    }
    return reading;
}

// What each literal of the script stands for, learnt from a table of harmless texts that are
// told apart by their row: the DN, the LDAP path, the password of a row, or fixed text.
struct Slot {
    enum Kind { Fixed, Dn, Path, Password } kind = Fixed;
    std::size_t row = 0;
    std::string fixed;
};

struct Skeleton {
    std::vector<std::string> code;
    std::vector<Slot> slots;
};

const Skeleton& skeletonFor(std::size_t rowCount, bool mustChange) {
    static std::map<std::pair<std::size_t, bool>, Skeleton> cache;
    auto [it, fresh] = cache.try_emplace({rowCount, mustChange});
    if (!fresh)
        return it->second;
    Rows harmless;
    std::map<std::string, Slot> meaning;
    for (std::size_t r = 0; r < rowCount; ++r) {
        const std::string n = std::to_string(r);
        harmless.push_back({"x", "pw" + n, "CN=dn" + n + ",DC=y"});
        meaning["CN=dn" + n + ",DC=y"] = {Slot::Dn, r, {}};
        meaning["LDAP://CN=dn" + n + ",DC=y"] = {Slot::Path, r, {}};
        meaning["pw" + n] = {Slot::Password, r, {}};
    }
    const std::string script =
        tarvelin::powershell::script(tarvelin::reference::gridRows(harmless), mustChange);
    if (script.substr(0, bom.size()) != bom)
        std::abort(); // ASCII is UTF-8
    PsReading reading = readPowerShell(std::string_view(script).substr(bom.size()), true);
    Skeleton& s = it->second;
    s.code = std::move(reading.code);
    for (std::string& literal : reading.literals) {
        const auto m = meaning.find(literal);
        s.slots.push_back(m != meaning.end() ? m->second : Slot{Slot::Fixed, 0, literal});
    }
    return s;
}

// The text a cell stands for in the script: itself when it is UTF-8, else read as Windows-1252;
// nothing when it holds one of that code page's five unassigned bytes.
std::optional<std::string> asUtf8(const std::string& text) {
    if (isStrictUtf8(text))
        return text;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
            return std::nullopt;
    }
    return tarvelin::encoding::cp1252ToUtf8(text);
}

// ---- The VBScript's encoding -------------------------------------------------------------------

constexpr std::size_t dnCut = 255; // the generation keeps at most this many bytes of a DN

// The DN cell with a character that the generation's cut at 255 bytes broke off replaced by
// U+FFFD; nothing when the cell is not UTF-8 with or without such a tail.
std::optional<std::string> utf8Dn(const std::string& dn) {
    if (isStrictUtf8(dn))
        return dn;
    if (dn.size() != dnCut)
        return std::nullopt;
    for (std::size_t tail = 1; tail <= 3; ++tail) {
        const std::string whole = dn.substr(0, dn.size() - tail);
        // Some continuation bytes more would make the tail a character: it was cut.
        if (isStrictUtf8(whole) && (isStrictUtf8(dn.substr(whole.size()) + "\x80") ||
                                    isStrictUtf8(dn.substr(whole.size()) + "\x80\x80") ||
                                    isStrictUtf8(dn.substr(whole.size()) + "\x80\x80\x80") ||
                                    isStrictUtf8(dn.substr(whole.size()) + "\xA0\x80") ||
                                    isStrictUtf8(dn.substr(whole.size()) + "\x90\x80\x80")))
            return whole + "\xEF\xBF\xBD";
    }
    return std::nullopt;
}

// The VBScript's text when the table is UTF-8 and its script goes beyond ASCII, the text the
// UTF-16LE file must hold; nothing when the script keeps the cells' bytes.
std::optional<std::string> utf16Text(const Rows& rows, bool mustChange) {
    Rows utf8 = rows;
    bool beyondAscii = false;
    for (auto& row : utf8) {
        const std::optional<std::string> dn = utf8Dn(row[2]);
        if (!isStrictUtf8(row[0]) || !isStrictUtf8(row[1]) || !dn)
            return std::nullopt;
        row[2] = *dn;
        for (const std::string& text : {row[1], tarvelin::scriptDn(row[2])})
            for (const char c : text)
                beyondAscii = beyondAscii || (static_cast<unsigned char>(c) & 0x80) != 0;
    }
    if (!beyondAscii)
        return std::nullopt;
    std::string vbs(tarvelin::scriptwriter::firstLine);
    vbs += tarvelin::scriptwriter::lineEnd;
    for (const auto& row : utf8)
        vbs += tarvelin::reference::scriptBlock(tarvelin::scriptDn(row[2]), row[1], mustChange);
    return vbs;
}

// The UTF-8 text of a file that is the mark FF FE and well-formed UTF-16LE; aborts otherwise.
std::string textOfUtf16File(std::string_view file) {
    if (file.substr(0, 2) != "\xFF\xFE" || file.size() % 2 != 0)
        std::abort();
    std::string out;
    const auto unit = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(file[i]) |
                                     static_cast<unsigned char>(file[i + 1]) << 8);
    };
    for (std::size_t i = 2; i < file.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF)
            std::abort(); // a low surrogate alone
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= file.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF)
                std::abort(); // a high surrogate alone
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Whether the script must be refused: a cell that goes into it cannot be made UTF-8.
bool unconvertible(const Rows& rows) {
    for (const auto& row : rows)
        if (!asUtf8(row[1]) || !asUtf8(tarvelin::scriptDn(row[2])))
            return true;
    return false;
}

void checkPowerShell(const Rows& rows, bool mustChange, const std::string& script) {
    if (script.substr(0, bom.size()) != bom)
        std::abort(); // read in the machine's code page, a quote could have other bytes

    const std::string_view body = std::string_view(script).substr(bom.size());
    const PsReading reading = readPowerShell(body, true);
    const Skeleton& skeleton = skeletonFor(rows.size(), mustChange);
    if (reading.code != skeleton.code || reading.literals.size() != skeleton.slots.size())
        std::abort(); // a cell added, ended or changed a line of code
    std::size_t forced = 0;
    for (std::size_t i = 0; i < skeleton.slots.size(); ++i) {
        const Slot& slot = skeleton.slots[i];
        const std::string& literal = reading.literals[i];
        std::string expected;
        switch (slot.kind) {
        case Slot::Fixed:
            expected = slot.fixed;
            forced += slot.fixed == "pwdLastSet" ? 1 : 0;
            break;
        case Slot::Dn:
            expected = *asUtf8(tarvelin::scriptDn(rows[slot.row][2]));
            break;
        case Slot::Path:
            expected = "LDAP://" + *asUtf8(tarvelin::scriptDn(rows[slot.row][2]));
            break;
        case Slot::Password:
            expected = *asUtf8(rows[slot.row][1]);
            break;
        }
        if (literal != expected)
            std::abort();
    }
    if (forced != (mustChange ? rows.size() : 0))
        std::abort(); // pwdLastSet once per account exactly when asked for
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Cells come from account lines: no CR or LF can be in them. Cells are separated by 0x1F,
    // three to a row (logon, password, DN).
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (input.find_first_of("\r\n") != std::string::npos)
        return 0;
    Rows rows;
    std::size_t start = 0;
    while (start < input.size() && rows.size() < maxRows) {
        tarvelin::reference::Row row;
        for (auto& cell : row) {
            if (start > input.size())
                break; // the input ended inside this row: its last cells stay empty
            auto end = input.find(cellSeparator, start);
            if (end == std::string::npos)
                end = input.size();
            cell = input.substr(start, end - start);
            start = end + 1;
        }
        rows.push_back(row);
    }

    std::string expectedList;
    for (const auto& row : rows)
        expectedList += row[0] + "\t" + row[1] + "\r\n";

    // The properties are checked on the texts of all four kinds of script, made without the
    // export's write buffers of a MiB each, which would otherwise take nine tenths of the time
    // under the sanitizers. One input in sixteen, chosen by a hash of its bytes, also goes
    // through the export's entry point in one of the four kinds, which must give the same bytes,
    // and the list.
    const tarvelin::GridRows grid = tarvelin::reference::gridRows(rows);
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (const char c : input)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    const std::uint32_t exportKind = hash % 64;
    for (const bool mustChange : {false, true}) {
        std::string vbs(tarvelin::scriptwriter::firstLine);
        vbs += tarvelin::scriptwriter::lineEnd;
        for (const auto& row : rows)
            vbs += tarvelin::reference::scriptBlock(tarvelin::scriptDn(row[2]), row[1], mustChange);
        checkVbScript(rows, mustChange, vbs);
        std::string ps1;
        const bool refused = unconvertible(rows);
        try {
            ps1 = tarvelin::powershell::script(grid, mustChange);
        } catch (const tarvelin::Failure& failure) {
            if (!refused || failure.code() != tarvelin::FailureCode::Unconvertible)
                std::abort();
        }
        if (!refused)
            checkPowerShell(rows, mustChange, ps1);
        else if (!ps1.empty())
            std::abort(); // a cell that cannot be converted went into a script

        if (exportKind >= 4 || mustChange != ((exportKind & 2) != 0))
            continue;
        const bool powerShell = (exportKind & 1) != 0;
        if (powerShell && refused)
            continue;
        const auto [script, list] =
            exportFiles(rows, {powerShell ? tarvelin::ScriptLanguage::PowerShell
                                          : tarvelin::ScriptLanguage::VBScript,
                               mustChange});
        if (list != expectedList)
            std::abort();
        if (powerShell) {
            if (script != ps1)
                std::abort();
        } else if (const std::optional<std::string> text = utf16Text(rows, mustChange)) {
            if (textOfUtf16File(script) != *text)
                std::abort(); // a UTF-8 table's script is its text in UTF-16LE
        } else if (script != vbs) {
            std::abort(); // ASCII or a code page: the cells' bytes
        }
    }
    return 0;
}
