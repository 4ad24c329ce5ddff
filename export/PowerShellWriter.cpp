#include "export/PowerShellWriter.h"

#include "accounts/GridRows.h"
#include "export/ExportTexts.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "text/Encoding.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <cstddef>
#include <functional>

namespace tarvelin::powershell {
namespace {

using textrules::lineEnd;
constexpr char apostrophe = '\'';
// UTF-8 of U+2018..U+201B: E2 80 98..9B.
constexpr unsigned char utf8Lead = 0xE2;
constexpr unsigned char utf8Mid = 0x80;
constexpr unsigned char firstQuoteTail = 0x98;
constexpr unsigned char lastQuoteTail = 0x9B;
constexpr std::size_t utf8QuoteLength = 3;

constexpr std::string_view ldapPrefix = "LDAP://";

// Pieces handed to the file: few writes for a million rows, little memory.
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

// The script's own texts are UTF-8 like the cells, which the byte-order mark makes PowerShell
// read as such; its variable names stay ASCII. $ErrorActionPreference 'Stop' turns every error
// of a block into one its catch sees; the catch reports it and the script goes on with the next
// block.
constexpr std::string_view header =
    "# Setzt die Passwörter der Konten aus der Passwortliste.\r\n"
    "# Zuerst mit -WhatIf prüfen: dann wird nur gemeldet, ob jedes Konto gefunden wird.\r\n"
    "[CmdletBinding(SupportsShouldProcess)]\r\n"
    "param()\r\n"
    "$ErrorActionPreference = 'Stop'\r\n"
    "$gesamt = 0\r\n"
    "$geaendert = 0\r\n"
    "$fehler = 0\r\n"
    "\r\n";
constexpr std::string_view footer =
    "Write-Host ('{0} von {1} Konten geändert' -f $geaendert, $gesamt)\r\n"
    "exit $fehler\r\n";
constexpr std::string_view setAction = "'Passwort setzen'";
constexpr std::string_view setAndForceAction =
    "'Passwort setzen, Änderung bei der nächsten Anmeldung erzwingen'";

// Whether the bytes at `i` are the UTF-8 form of U+2018..U+201B.
bool isUtf8Quote(std::string_view text, std::size_t i) {
    return i + utf8QuoteLength <= text.size() && static_cast<unsigned char>(text[i]) == utf8Lead &&
           static_cast<unsigned char>(text[i + 1]) == utf8Mid &&
           static_cast<unsigned char>(text[i + 2]) >= firstQuoteTail &&
           static_cast<unsigned char>(text[i + 2]) <= lastQuoteTail;
}

void appendLine(std::string& out, std::string_view text) {
    out.append(text);
    out.append(lineEnd);
}

void appendBlock(std::string& out, std::string_view scriptDn, std::string_view password,
                 bool mustChange) {
    const std::string dn = quote(scriptDn);
    std::string path(ldapPrefix);
    path.append(scriptDn);
    path = quote(path);
    const std::string_view action = mustChange ? setAndForceAction : setAction;

    appendLine(out, "$gesamt++");
    appendLine(out, "try {");
    // Exists binds the object: a missing account is reported, also under -WhatIf.
    appendLine(out, "    if (-not [ADSI]::Exists(" + path + ")) { throw 'Konto nicht gefunden' }");
    appendLine(out, "    if ($PSCmdlet.ShouldProcess(" + dn + ", " + std::string(action) + ")) {");
    appendLine(out, "        $konto = [ADSI]" + path);
    // Through the ADSI adapter, so a failure's message is the directory's own text.
    appendLine(out, "        $konto.SetPassword(" + quote(password) + ")");
    if (mustChange)
        appendLine(out, "        $konto.Put('pwdLastSet', 0)");
    appendLine(out, "        $konto.SetInfo()");
    appendLine(out, "        $geaendert++");
    appendLine(out, "    } else {");
    appendLine(out, "        Write-Host ('Konto gefunden: ' + " + dn + ")");
    appendLine(out, "    }");
    appendLine(out, "} catch {");
    appendLine(out, "    $fehler++");
    appendLine(out, "    Write-Warning ('Fehler bei ' + " + dn + " + ': ' + $_.Exception.Message)");
    appendLine(out, "}");
    appendLine(out, "");
}

// The DN and password of each row as UTF-8 text, converted where they are not.
class Utf8Cells {
public:
    Utf8Cells(const GridRows& rows, const std::string& codePage)
        : m_rows(rows)
        , m_codePage(codePage) {}

    // Valid until the next call.
    std::string_view password(std::size_t row) {
        return utf8(m_rows.cell(row, GridRows::passwordColumn), row, m_password);
    }

    // The DN as the script binds it: trimmed, cut before ";", made UTF-8, slashes escaped.
    std::string_view scriptDn(std::size_t row) {
        const std::string_view dn =
            utf8(scriptDnText(m_rows.cell(row, GridRows::dnColumn)), row, m_converted);
        m_dn.clear();
        appendEscapedSlashes(m_dn, dn);
        return m_dn;
    }

private:
    std::string_view utf8(std::string_view text, std::size_t row, std::string& buffer) {
        if (encoding::isValidUtf8(text))
            return text;
        std::size_t badAt = 0;
        // The message counts the rows from 1, as the window's table shows them.
        if (!m_codePage.toUtf8(text, buffer, badAt))
            throw Failure(FailureCode::Unconvertible,
                          texts::unconvertibleCell(
                              static_cast<int>(row + 1),
                              textrules::trim(m_rows.cell(row, GridRows::logonColumn)),
                              static_cast<unsigned char>(text[badAt]), m_codePage.name()));
        return buffer;
    }

    const GridRows& m_rows;
    CodePage m_codePage;
    std::string m_password;
    std::string m_converted;
    std::string m_dn;
};

// Builds the script in `out`, handing it to `flush` whenever it has grown to `chunk` bytes.
void generate(const GridRows& rows, bool mustChange, const std::string& codePage, std::string& out,
              std::size_t chunk, const std::function<void(std::string&)>& flush) {
    Utf8Cells cells(rows, codePage);
    out.append(textrules::utf8Bom);
    out.append(header);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string_view password = cells.password(r);
        appendBlock(out, cells.scriptDn(r), password, mustChange);
        if (out.size() >= chunk)
            flush(out);
    }
    out.append(footer);
}

} // namespace

std::string quote(std::string_view utf8Text) {
    std::string out;
    out.reserve(utf8Text.size() + 2);
    out.push_back(apostrophe);
    for (std::size_t i = 0; i < utf8Text.size(); ++i) {
        if (utf8Text[i] == apostrophe) {
            out.append(2, apostrophe);
        } else if (isUtf8Quote(utf8Text, i)) {
            const std::string_view quoteChar = utf8Text.substr(i, utf8QuoteLength);
            out.append(quoteChar);
            out.append(quoteChar);
            i += utf8QuoteLength - 1;
        } else {
            out.push_back(utf8Text[i]);
        }
    }
    out.push_back(apostrophe);
    return out;
}

void checkConvertible(const GridRows& rows, const std::string& codePage) {
    Utf8Cells cells(rows, codePage);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        cells.password(r);
        cells.scriptDn(r);
    }
}

std::string script(const GridRows& rows, bool mustChange, const std::string& codePage) {
    std::string out;
    generate(rows, mustChange, codePage, out, std::string::npos, [](std::string&) {});
    return out;
}

void writeScript(const GridRows& rows, bool mustChange, const std::string& codePage,
                 OutputFile& file) {
    std::string text;
    text.reserve(chunkBytes);
    generate(rows, mustChange, codePage, text, chunkBytes, [&file](std::string& piece) {
        file.write(piece);
        piece.clear();
    });
    file.write(text);
}

bool isPowerShellPath(std::string_view path) {
    constexpr std::string_view ext = ".ps1";
    return path.size() >= ext.size() &&
           textrules::asciiLower(path.substr(path.size() - ext.size())) == ext;
}

} // namespace tarvelin::powershell
