#include "export/ScriptWriter.h"

#include "accounts/Generation.h"
#include "accounts/GridRows.h"
#include "export/PowerShellWriter.h"
#include "export/RowPieces.h"
#include "platform/FileSystem.h"
#include "platform/Parallel.h"
#include "text/Encoding.h"
#include "text/ScriptDn.h"

#include <atomic>
#include <cstddef>
#include <vector>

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

// Rows rendered to a piece: about 300 KiB of a VBScript of common DNs, twice that as UTF-16.
// Larger pieces gained nothing and raised the peak memory by the pieces held.
constexpr std::size_t rowsPerPiece = 2048;
// Rows below which a share of the UTF-16 question costs more to start than it saves.
constexpr std::size_t rowsPerScanShare = 32768;

constexpr std::string_view utf16LeBom = "\xFF\xFE";

// Whether a DN cell is UTF-8 text, also where the generation's cut at maxDnBytes ended it inside
// a character: that cell is the line's DN field of a UTF-8 file all the same.
bool isUtf8Dn(std::string_view dn) {
    return encoding::isValidUtf8(dn) || (dn.size() == maxDnBytes && encoding::isUtf8CutShort(dn));
}

// What one share of the rows says about their text.
struct TextVerdict {
    bool allUtf8 = true;
    bool beyondAscii = false;
};

// Whether the VBScript of the rows goes out as UTF-16LE. Windows Script Host reads a .vbs in
// the ANSI code page unless it begins with the UTF-16LE byte-order mark, so UTF-8 rows'
// non-ASCII text would reach the engine garbled. The rows are UTF-8 when every cell exported
// is; rows of plain ASCII or with a cell in a Windows code page keep their bytes, which that
// code page reads as they were written. The shares look at their rows side by side; one that
// finds a cell beyond UTF-8 settles the answer, and the others stop early.
bool writesUtf16(const GridRows& rows) {
    const std::size_t shares = sharesFor(rows.size(), rowsPerScanShare);
    std::vector<TextVerdict> verdicts(shares);
    std::atomic<bool> settled{false};
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, rows.size());
        // Kept on the share's stack until the end: the verdicts share cache lines.
        TextVerdict verdict;
        for (std::size_t row = range.first; row < range.last; ++row) {
            if (settled.load(std::memory_order_relaxed))
                break;
            const auto [logon, password, dn] = rows.row(row);
            // ASCII cells are UTF-8 and put no text beyond ASCII into the script.
            if (encoding::isAscii(logon) && encoding::isAscii(password) && encoding::isAscii(dn))
                continue;
            if (!encoding::isValidUtf8(logon) || !encoding::isValidUtf8(password) ||
                !isUtf8Dn(dn)) {
                verdict.allUtf8 = false;
                settled.store(true, std::memory_order_relaxed);
                break;
            }
            verdict.beyondAscii = verdict.beyondAscii || !encoding::isAscii(password) ||
                                  !encoding::isAscii(scriptDnText(dn));
        }
        verdicts[share] = verdict;
    });
    bool beyondAscii = false;
    for (const TextVerdict& verdict : verdicts) {
        if (!verdict.allUtf8)
            return false;
        beyondAscii = beyondAscii || verdict.beyondAscii;
    }
    return beyondAscii;
}

// The VBScript's rows [first, last) and their list lines.
void renderVbs(const GridRows& rows, std::size_t first, std::size_t last, bool mustChange,
               bool utf16, rowpieces::Piece& piece) {
    std::string dn;    // one buffer for every row's script DN
    std::string block; // the 8-bit block of a row on its way to UTF-16
    for (std::size_t row = first; row < last; ++row) {
        const auto [logon, password, dnCell] = rows.row(row);
        dn.clear();
        appendScriptDn(dn, dnCell);
        if (utf16) {
            block.clear();
            scriptwriter::appendBlock(block, dn, password, mustChange);
            encoding::appendUtf16Le(piece.script, block);
        } else {
            scriptwriter::appendBlock(piece.script, dn, password, mustChange);
        }
        scriptwriter::appendListLine(piece.list, logon, password);
    }
}

void renderPowerShell(const GridRows& rows, std::size_t first, std::size_t last,
                      const ScriptOptions& options, rowpieces::Piece& piece) {
    powershell::appendBlocks(rows, first, last, options.mustChange, options.codePage, piece.script);
    for (std::size_t row = first; row < last; ++row) {
        const GridRows::Row cells = rows.row(row);
        scriptwriter::appendListLine(piece.list, cells.logon, cells.password);
    }
}

} // namespace

void writeExportFiles(const GridRows& rows, OutputFile& script, OutputFile& list,
                      const ScriptOptions& options) {
    const bool vbscript = options.language == ScriptLanguage::VBScript;
    const bool utf16 = vbscript && writesUtf16(rows);
    std::string text;
    if (vbscript) {
        std::string firstLine(scriptwriter::firstLine);
        firstLine.append(scriptwriter::lineEnd);
        if (utf16) {
            text.assign(utf16LeBom);
            encoding::appendUtf16Le(text, firstLine);
        } else {
            text = firstLine;
        }
    } else {
        powershell::appendHead(text);
    }
    script.write(text);

    rowpieces::renderInOrder(
        rows.size(), vbscript ? rowsPerPiece : powershell::rowsPerPiece,
        [&](std::size_t first, std::size_t last, rowpieces::Piece& piece) {
            if (vbscript)
                renderVbs(rows, first, last, options.mustChange, utf16, piece);
            else
                renderPowerShell(rows, first, last, options, piece);
        },
        [&](const rowpieces::Piece& piece) {
            script.write(piece.script);
            list.write(piece.list);
        });
    if (!vbscript) {
        text.clear();
        powershell::appendTail(text);
        script.write(text);
    }
    list.close();
    script.close();
}

} // namespace tarvelin
