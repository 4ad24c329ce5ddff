#include "PowerShellWriter.h"

#include "Encoding.h"
#include "Grid.h"
#include "ScriptDn.h"

namespace tarvelin::powershell {
namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr char apostrophe = '\'';
// UTF-8 of U+2018..U+201B: E2 80 98..9B.
constexpr unsigned char utf8Lead = 0xE2;
constexpr unsigned char utf8Mid = 0x80;
constexpr unsigned char firstQuoteTail = 0x98;
constexpr unsigned char lastQuoteTail = 0x9B;
// Windows-1252 bytes of U+201A, U+2018, U+2019 (U+201B has none).
constexpr unsigned char cp1252LowQuote = 0x82;
constexpr unsigned char cp1252LeftQuote = 0x91;
constexpr unsigned char cp1252RightQuote = 0x92;

// The script's own texts are ASCII so that they read right in any code page.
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

void appendLine(std::string& out, std::string_view text) {
    out.append(text);
    out.append(lineEnd);
}

} // namespace

std::string quote(std::string_view text, bool utf8) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(apostrophe);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == apostrophe) {
            out.append(2, apostrophe);
        } else if (utf8 && c == utf8Lead && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == utf8Mid &&
                   static_cast<unsigned char>(text[i + 2]) >= firstQuoteTail &&
                   static_cast<unsigned char>(text[i + 2]) <= lastQuoteTail) {
            const std::string_view quoteChar = text.substr(i, 3);
            out.append(quoteChar);
            out.append(quoteChar);
            i += 2;
        } else if (!utf8 &&
                   (c == cp1252LowQuote || c == cp1252LeftQuote || c == cp1252RightQuote)) {
            out.append(2, text[i]);
        } else {
            out.push_back(text[i]);
        }
    }
    out.push_back(apostrophe);
    return out;
}

std::string script(const Grid& gitter, bool mustChange) {
    // Whether the file is UTF-8 depends on every cell that goes into it.
    bool utf8 = true;
    for (int r = 1; r < gitter.rowCount() && utf8; ++r)
        utf8 = encoding::isValidUtf8(gitter.cell(2, r)) && encoding::isValidUtf8(gitter.cell(1, r));

    std::string out;
    if (utf8)
        out.append(bom);
    out.append(header);
    for (int r = 1; r < gitter.rowCount(); ++r) {
        const std::string dn = quote(scriptDn(gitter.cell(2, r)), utf8);
        const std::string path = quote("LDAP://" + scriptDn(gitter.cell(2, r)), utf8);
        appendLine(out, "$gesamt++");
        appendLine(out, "try {");
        appendLine(out, "    if (-not [ADSI]::Exists(" + path + ")) { throw 'Konto nicht gefunden' }");
        appendLine(out, "    if ($PSCmdlet.ShouldProcess(" + dn + ", 'Passwort setzen')) {");
        appendLine(out, "        $konto = [ADSI]" + path);
        appendLine(out, "        $konto.SetPassword(" + quote(gitter.cell(1, r), utf8) + ")");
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
    appendLine(out, "Write-Host (\"$geaendert von $gesamt Konten geaendert\")");
    appendLine(out, "exit $fehler");
    return out;
}

bool isPowerShellPath(std::string_view path) {
    constexpr std::string_view ext = ".ps1";
    if (path.size() < ext.size())
        return false;
    const std::string_view tail = path.substr(path.size() - ext.size());
    for (std::size_t i = 0; i < ext.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ext[i])
            return false;
    }
    return true;
}

} // namespace tarvelin::powershell
