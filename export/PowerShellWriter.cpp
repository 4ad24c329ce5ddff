#include "PowerShellWriter.h"

#include "Encoding.h"
#include "FileSystem.h"
#include "Grid.h"
#include "ScriptDn.h"
#include "TextRules.h"

#include <cstddef>
#include <functional>

namespace tarvelin::powershell {
namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr char apostrophe = '\'';
// UTF-8 of U+2018..U+201B: E2 80 98..9B.
constexpr unsigned char utf8Lead = 0xE2;
constexpr unsigned char utf8Mid = 0x80;
constexpr unsigned char firstQuoteTail = 0x98;
constexpr unsigned char lastQuoteTail = 0x9B;
constexpr std::size_t utf8QuoteLength = 3;
// Windows-1252 bytes of U+201A, U+2018, U+2019 (U+201B has none).
constexpr unsigned char cp1252LowQuote = 0x82;
constexpr unsigned char cp1252LeftQuote = 0x91;
constexpr unsigned char cp1252RightQuote = 0x92;

constexpr int passwordColumn = 1;
constexpr int dnColumn = 2;
constexpr int firstDataRow = 1;
constexpr std::string_view ldapPrefix = "LDAP://";

// Pieces handed to the file: few writes for a million rows, little memory.
constexpr std::size_t chunkBytes = std::size_t{1} << 20;

// The script's own texts are ASCII so that they read right in any code page.
// $ErrorActionPreference 'Stop' turns every error of a block into one its catch sees; the catch
// reports it and the script goes on with the next block.
constexpr std::string_view header =
    "# Setzt die Passwoerter der Konten aus der Passwortliste.\r\n"
    "# Zuerst mit -WhatIf pruefen: dann wird nur gemeldet, ob jedes Konto gefunden wird.\r\n"
    "[CmdletBinding(SupportsShouldProcess)]\r\n"
    "param()\r\n"
    "$ErrorActionPreference = 'Stop'\r\n"
    "$gesamt = 0\r\n"
    "$geaendert = 0\r\n"
    "$fehler = 0\r\n"
    "\r\n";
constexpr std::string_view footer =
    "Write-Host ('{0} von {1} Konten geaendert' -f $geaendert, $gesamt)\r\n"
    "exit $fehler\r\n";
constexpr std::string_view setAction = "'Passwort setzen'";
constexpr std::string_view setAndForceAction =
    "'Passwort setzen, Aenderung bei der naechsten Anmeldung erzwingen'";

// Ends one single-quoted literal and starts the next, joined into one text.
constexpr std::string_view literalJoin = "' + '";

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
                 bool mustChange, bool utf8) {
    const std::string dn = quote(scriptDn, utf8);
    std::string path(ldapPrefix);
    path.append(scriptDn);
    path = quote(path, utf8);
    const std::string_view action = mustChange ? setAndForceAction : setAction;

    appendLine(out, "$gesamt++");
    appendLine(out, "try {");
    // Exists binds the object: a missing account is reported, also under -WhatIf.
    appendLine(out, "    if (-not [ADSI]::Exists(" + path + ")) { throw 'Konto nicht gefunden' }");
    appendLine(out, "    if ($PSCmdlet.ShouldProcess(" + dn + ", " + std::string(action) + ")) {");
    appendLine(out, "        $konto = [ADSI]" + path);
    // Through the ADSI adapter, so a failure's message is the directory's own text.
    appendLine(out, "        $konto.SetPassword(" + quote(password, utf8) + ")");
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

// Whether every byte the table puts into the script is valid UTF-8; the script's own texts are
// ASCII, and doubling a whole quote character keeps valid UTF-8 valid, so this decides for the
// whole file. Only what goes in counts: a cell's text cut off after its ";" does not.
bool tableIsUtf8(const Grid& gitter) {
    for (int r = firstDataRow; r < gitter.rowCount(); ++r)
        if (!encoding::isValidUtf8(gitter.cell(passwordColumn, r)) ||
            !encoding::isValidUtf8(scriptDn(gitter.cell(dnColumn, r))))
            return false;
    return true;
}

// Builds the script in `out`, handing it to `flush` whenever it has grown to `chunk` bytes.
void generate(const Grid& gitter, bool mustChange, std::string& out, std::size_t chunk,
              const std::function<void(std::string&)>& flush) {
    const bool utf8 = tableIsUtf8(gitter);
    if (utf8)
        out.append(textrules::utf8Bom);
    out.append(header);
    for (int r = firstDataRow; r < gitter.rowCount(); ++r) {
        appendBlock(out, scriptDn(gitter.cell(dnColumn, r)), gitter.cell(passwordColumn, r),
                    mustChange, utf8);
        if (out.size() >= chunk)
            flush(out);
    }
    out.append(footer);
}

} // namespace

std::string quote(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(apostrophe);
    bool split = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == apostrophe) {
            out.append(2, apostrophe);
        } else if (isUtf8Quote(text, i)) {
            if (utf8) {
                const std::string_view quoteChar = text.substr(i, utf8QuoteLength);
                out.append(quoteChar);
                out.append(quoteChar);
            } else {
                // Three letters in the ANSI code page, but a quote to a reader that takes the
                // file for UTF-8 (PowerShell 7 does, without a byte-order mark): the literal ends
                // after the first two bytes and goes on in a new one, where neither reading
                // sees a quote, and the ANSI reading the same text.
                out.append(text.substr(i, utf8QuoteLength - 1));
                out.append(literalJoin);
                out.push_back(text[i + utf8QuoteLength - 1]);
                split = true;
            }
            i += utf8QuoteLength - 1;
        } else if (!utf8 &&
                   (c == cp1252LowQuote || c == cp1252LeftQuote || c == cp1252RightQuote)) {
            out.append(2, text[i]);
        } else {
            out.push_back(text[i]);
        }
    }
    out.push_back(apostrophe);
    return split ? "(" + out + ")" : out;
}

std::string script(const Grid& gitter, bool mustChange) {
    std::string out;
    generate(gitter, mustChange, out, std::string::npos, [](std::string&) {});
    return out;
}

void writeScript(const Grid& gitter, bool mustChange, OutputFile& file) {
    std::string text;
    text.reserve(chunkBytes);
    generate(gitter, mustChange, text, chunkBytes, [&file](std::string& piece) {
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
