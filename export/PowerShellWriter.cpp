#include "export/PowerShellWriter.h"

#include "accounts/GridRows.h"
#include "export/ExportTexts.h"
#include "export/RowPieces.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Parallel.h"
#include "text/Encoding.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <cstddef>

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

// `text` inside a literal, its quote characters doubled.
void appendQuotedInner(std::string& out, std::string_view utf8Text) {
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
}

// The literal of `prefix` followed by `text`; the prefix holds no quote character, nor a byte
// that could begin one together with the text's bytes.
void appendQuoted(std::string& out, std::string_view utf8Text, std::string_view prefix = {}) {
    out.push_back(apostrophe);
    out.append(prefix);
    appendQuotedInner(out, utf8Text);
    out.push_back(apostrophe);
}

// The line `before`, the literal of `prefix` and `text`, `after`, each placed straight into
// `out`, without texts of their own.
void appendLineAround(std::string& out, std::string_view before, std::string_view text,
                      std::string_view after, std::string_view prefix = {}) {
    out.append(before);
    appendQuoted(out, text, prefix);
    out.append(after);
    out.append(lineEnd);
}

void appendBlock(std::string& out, std::string_view scriptDn, std::string_view password,
                 bool mustChange) {
    const std::string_view action = mustChange ? setAndForceAction : setAction;

    appendLine(out, "$gesamt++");
    appendLine(out, "try {");
    // Exists binds the object: a missing account is reported, also under -WhatIf.
    appendLineAround(out, "    if (-not [ADSI]::Exists(", scriptDn,
                     ")) { throw 'Konto nicht gefunden' }", ldapPrefix);
    out.append("    if ($PSCmdlet.ShouldProcess(");
    appendQuoted(out, scriptDn);
    out.append(", ");
    out.append(action);
    appendLine(out, ")) {");
    appendLineAround(out, "        $konto = [ADSI]", scriptDn, {}, ldapPrefix);
    // Through the ADSI adapter, so a failure's message is the directory's own text.
    appendLineAround(out, "        $konto.SetPassword(", password, ")");
    if (mustChange)
        appendLine(out, "        $konto.Put('pwdLastSet', 0)");
    appendLine(out, "        $konto.SetInfo()");
    appendLine(out, "        $geaendert++");
    appendLine(out, "    } else {");
    appendLineAround(out, "        Write-Host ('Konto gefunden: ' + ", scriptDn, ")");
    appendLine(out, "    }");
    appendLine(out, "} catch {");
    appendLine(out, "    $fehler++");
    appendLineAround(out, "    Write-Warning ('Fehler bei ' + ", scriptDn,
                     " + ': ' + $_.Exception.Message)");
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

// Rows below which a share of the check costs more to start than it saves.
constexpr std::size_t rowsPerCheckShare = 32768;

} // namespace

std::string quote(std::string_view utf8Text) {
    std::string out;
    out.reserve(utf8Text.size() + 2);
    appendQuoted(out, utf8Text);
    return out;
}

// Each share converts with a code page of its own; the lowest share's failure is the one
// reported, which names the first row that fails.
void checkConvertible(const GridRows& rows, const std::string& codePage) {
    const std::size_t shares = sharesFor(rows.size(), rowsPerCheckShare);
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, rows.size());
        Utf8Cells cells(rows, codePage);
        for (std::size_t r = range.first; r < range.last; ++r) {
            cells.password(r);
            cells.scriptDn(r);
        }
    });
}

void appendHead(std::string& out) {
    out.append(textrules::utf8Bom);
    out.append(header);
}

void appendTail(std::string& out) {
    out.append(footer);
}

void appendBlocks(const GridRows& rows, std::size_t first, std::size_t last, bool mustChange,
                  const std::string& codePage, std::string& out) {
    Utf8Cells cells(rows, codePage);
    for (std::size_t r = first; r < last; ++r) {
        const std::string_view password = cells.password(r);
        appendBlock(out, cells.scriptDn(r), password, mustChange);
    }
}

std::string script(const GridRows& rows, bool mustChange, const std::string& codePage) {
    std::string out;
    appendHead(out);
    appendBlocks(rows, 0, rows.size(), mustChange, codePage, out);
    appendTail(out);
    return out;
}

void writeScript(const GridRows& rows, bool mustChange, const std::string& codePage,
                 OutputFile& file) {
    std::string text;
    appendHead(text);
    file.write(text);
    rowpieces::renderInOrder(
        rows.size(), rowsPerPiece,
        [&](std::size_t first, std::size_t last, rowpieces::Piece& piece) {
            appendBlocks(rows, first, last, mustChange, codePage, piece.script);
        },
        [&](const rowpieces::Piece& piece) { file.write(piece.script); });
    text.clear();
    appendTail(text);
    file.write(text);
}

bool isPowerShellPath(std::string_view path) {
    constexpr std::string_view ext = ".ps1";
    return path.size() >= ext.size() &&
           textrules::asciiLower(path.substr(path.size() - ext.size())) == ext;
}

} // namespace tarvelin::powershell
