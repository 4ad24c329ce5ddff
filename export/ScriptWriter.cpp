#include "export/ScriptWriter.h"

#include "accounts/Generation.h"
#include "accounts/GridRows.h"
#include "export/PowerShellWriter.h"
#include "platform/FileSystem.h"
#include "text/Encoding.h"
#include "text/ScriptDn.h"

#include <cstddef>

namespace tarvelin {
namespace scriptwriter {
namespace {

constexpr char quote = '"';
constexpr std::string_view placeholder = "%s";
constexpr std::string_view bindTemplate = "Set objUser = GetObject(\"LDAP://%s\")";
constexpr std::string_view passwordTemplate = "objuser.setpassword(\"%s\")";
constexpr std::string_view commitLine = "objUser.SetInfo";

// A template cut at its one placeholder; the inserted text goes in literally between the halves,
// so a "%" or any other byte in it means nothing.
struct Template {
    std::string_view before;
    std::string_view after;
};

constexpr Template split(std::string_view text) {
    const std::size_t at = text.find(placeholder);
    return {text.substr(0, at), text.substr(at + placeholder.size())};
}

constexpr Template bind = split(bindTemplate);
constexpr Template setPassword = split(passwordTemplate);

// A block is 80 bytes plus the inserted texts after doubling.
static_assert(bind.before.size() == 32 && bind.after.size() == 2);
static_assert(setPassword.before.size() == 21 && setPassword.after.size() == 2);
static_assert(commitLine.size() == 15);
static_assert(bind.before.size() + bind.after.size() + setPassword.before.size() +
                  setPassword.after.size() + commitLine.size() + 4 * lineEnd.size() ==
              80);
static_assert(firstLine.size() + lineEnd.size() == 31);

void appendDoubled(std::string& out, std::string_view text) {
    for (;;) {
        const std::size_t at = text.find(quote);
        if (at == std::string_view::npos) {
            out.append(text);
            return;
        }
        out.append(text.substr(0, at + 1));
        out.push_back(quote);
        text.remove_prefix(at + 1);
    }
}

void appendFilled(std::string& out, const Template& line, std::string_view value) {
    out.append(line.before);
    appendDoubled(out, value);
    out.append(line.after);
    out.append(lineEnd);
}

void appendListLine(std::string& out, std::string_view logon, std::string_view password) {
    out.append(logon);
    out.push_back(textrules::tab);
    out.append(password);
    out.append(lineEnd);
}

} // namespace

void appendBlock(std::string& out, std::string_view scriptDn, std::string_view password,
                 bool mustChange) {
    appendFilled(out, bind, scriptDn);
    appendFilled(out, setPassword, password);
    if (mustChange) {
        out.append(mustChangeLine);
        out.append(lineEnd);
    }
    out.append(commitLine);
    out.append(lineEnd);
    out.append(lineEnd);
}

std::string listLine(std::string_view logon, std::string_view password) {
    std::string out;
    appendListLine(out, logon, password);
    return out;
}

} // namespace scriptwriter

namespace {

// Texts are handed to the files in pieces of about this size: few calls for a million rows,
// little memory. The bytes and their order are those of writing line by line.
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

void flushIfFull(std::string& text, OutputFile& file) {
    if (text.size() >= chunkBytes) {
        file.write(text);
        text.clear();
    }
}

void flush(std::string& text, OutputFile& file) {
    if (!text.empty())
        file.write(text);
    text.clear();
}

constexpr std::string_view utf16LeBom = "\xFF\xFE";

// Whether a DN cell is UTF-8 text, also where the generation's cut at maxDnBytes ended it inside
// a character: that cell is the line's DN field of a UTF-8 file all the same.
bool isUtf8Dn(std::string_view dn) {
    return encoding::isValidUtf8(dn) || (dn.size() == maxDnBytes && encoding::isUtf8CutShort(dn));
}

// Whether the VBScript of the rows goes out as UTF-16LE. Windows Script Host reads a .vbs in
// the ANSI code page unless it begins with the UTF-16LE byte-order mark, so UTF-8 rows'
// non-ASCII text would reach the engine garbled. The rows are UTF-8 when every cell exported
// is; rows of plain ASCII or with a cell in a Windows code page keep their bytes, which that
// code page reads as they were written.
bool writesUtf16(const GridRows& rows) {
    bool beyondAscii = false;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string_view password = rows.cell(row, GridRows::passwordColumn);
        const std::string_view dn = rows.cell(row, GridRows::dnColumn);
        if (!encoding::isValidUtf8(rows.cell(row, GridRows::logonColumn)) ||
            !encoding::isValidUtf8(password) || !isUtf8Dn(dn))
            return false;
        beyondAscii =
            beyondAscii || !encoding::isAscii(password) || !encoding::isAscii(scriptDnText(dn));
    }
    return beyondAscii;
}

// The VBScript's text on its way to the file: as it is, or made UTF-16LE behind the mark. Every
// piece ends at a line end, so no character is split between two.
class ScriptSink {
public:
    ScriptSink(OutputFile& file, bool utf16)
        : m_file(file)
        , m_utf16(utf16) {
        if (m_utf16)
            m_units.assign(utf16LeBom);
    }

    void write(std::string& text) {
        if (!m_utf16) {
            flush(text, m_file);
            return;
        }
        encoding::appendUtf16Le(m_units, text);
        text.clear();
        flush(m_units, m_file);
    }

    void writeIfFull(std::string& text) {
        if (text.size() >= chunkBytes)
            write(text);
    }

private:
    OutputFile& m_file;
    bool m_utf16;
    std::string m_units;
};

} // namespace

void writeExportFiles(const GridRows& rows, OutputFile& script, OutputFile& list,
                      const ScriptOptions& options) {
    const bool vbscript = options.language == ScriptLanguage::VBScript;
    std::string scriptText;
    std::string listText;
    ScriptSink vbs(script, vbscript && writesUtf16(rows));
    if (vbscript) {
        scriptText.reserve(chunkBytes);
        scriptText.append(scriptwriter::firstLine);
        scriptText.append(scriptwriter::lineEnd);
    } else {
        powershell::writeScript(rows, options.mustChange, options.codePage, script);
    }

    if (rows.size() > 0)
        listText.reserve(chunkBytes);
    std::string dn; // one buffer for every row's script DN
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const std::string_view password = rows.cell(row, GridRows::passwordColumn);
        if (vbscript) {
            dn.clear();
            appendScriptDn(dn, rows.cell(row, GridRows::dnColumn));
            scriptwriter::appendBlock(scriptText, dn, password, options.mustChange);
            vbs.writeIfFull(scriptText);
        }
        scriptwriter::appendListLine(listText, rows.cell(row, GridRows::logonColumn), password);
        flushIfFull(listText, list);
    }
    vbs.write(scriptText);
    flush(listText, list);
    list.close();
    script.close();
}

} // namespace tarvelin
