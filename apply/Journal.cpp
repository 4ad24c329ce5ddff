/*
 * Writes and reads the journal's records. Each builder joins TAB-separated fields, escaping free
 * text, and `sealed` appends the CRC-32 as eight lower-case hex digits and the LF. `parse` reads
 * the complete lines in a fixed order: header, then R, then K records closed by N, then G, S and F
 * answers. A damaged line before N stops reading and leaves the journal incomplete, while one
 * after N is skipped. The field views that `fieldsOf` fills point into the bytes handed to
 * `parse`, so they are valid only while those bytes live.
 */
#include "apply/Journal.h"

#include "text/TextRules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

namespace tarvelin::journal {
namespace {

constexpr char separator = '\t';
constexpr char lineEnd = '\n';
constexpr std::string_view headerTag = "tarvelin-journal ";
// Lower case for the CRC and the hex fields: `fromHex` accepts only these digits, so what is read
// back has exactly one written form.
constexpr char hexDigits[] = "0123456789abcdef";
constexpr char upperHexDigits[] = "0123456789ABCDEF";

// Table for the reflected CRC-32 with polynomial 0xEDB88320, built at compile time and used by
// `crc32` one byte at a time.
constexpr std::array<std::uint32_t, 256> crcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> table = crcTable();

// Each %, TAB, LF or CR becomes % and two hex digits, so TAB (0x09) is written %09 and no field
// can split a record or a line.
void appendEscaped(std::string& out, std::string_view field) {
    for (const char c : field) {
        if (c == '%' || c == separator || c == lineEnd || c == '\r') {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += upperHexDigits[b >> 4];
            out += upperHexDigits[b & 0x0f];
        } else {
            out += c;
        }
    }
}

// Undoes `appendEscaped`. The test `i + 2 < size` makes sure both digits exist, and a % not
// followed by two hex digits is copied as it stands.
std::string unescaped(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '%' && i + 2 < field.size() && textrules::hexValue(field[i + 1]) >= 0 &&
            textrules::hexValue(field[i + 2]) >= 0) {
            out += static_cast<char>(textrules::hexValue(field[i + 1]) * 16 +
                                     textrules::hexValue(field[i + 2]));
            i += 2;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Seals a record: the CRC of its fields as the last field, then the line end.
std::string sealed(std::string body) {
    // The CRC covers the body only, not the TAB added next. It is written high nibble first at a
    // fixed width, so 0x1A2B3C4D becomes "1a2b3c4d" and `fieldsOf` can demand exactly 8
    // characters.
    const std::uint32_t crc = crc32(body);
    body += separator;
    for (int shift = 28; shift >= 0; shift -= 4)
        body += hexDigits[(crc >> shift) & 0x0fU];
    body += lineEnd;
    return body;
}

// For instance kind 'K' and row 5 give "K\t5".
std::string withRow(char kind, std::size_t row) {
    std::string body(1, kind);
    body += separator;
    body += std::to_string(row);
    return body;
}

// The fields of an intact line, or none.
bool fieldsOf(std::string_view line, std::vector<std::string_view>& fields) {
    // The CRC field is whatever follows the last TAB. A line with no TAB or a CRC field that is
    // not 8 characters long is rejected before anything is parsed.
    const auto last = line.rfind(separator);
    if (last == std::string_view::npos || line.size() - last - 1 != 8)
        return false;
    const std::string_view body = line.substr(0, last);
    std::uint32_t stored = 0;
    const std::string_view crcText = line.substr(last + 1);
    const auto [end, ec] =
        std::from_chars(crcText.data(), crcText.data() + crcText.size(), stored, 16);
    if (ec != std::errc() || end != crcText.data() + crcText.size() || stored != crc32(body))
        return false;
    // The fields are split only once the CRC matches. Adjacent TABs give empty fields, and "G\t3"
    // gives {"G", "3"}.
    fields.clear();
    std::size_t start = 0;
    for (;;) {
        const auto tab = body.find(separator, start);
        fields.push_back(body.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos)
            return true;
        start = tab + 1;
    }
}

bool rowNumber(std::string_view text, std::size_t& row) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
    // `from_chars` already fails on empty text; a number too large for `size_t` returns
    // `result_out_of_range` and is rejected as well.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

void appendHex(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += hexDigits[b >> 4];
        out += hexDigits[b & 0x0f];
    }
}

// Exactly `size` bytes written as lower-case hex, or nothing.
std::optional<std::string> fromHex(std::string_view text, std::size_t size) {
    // Checking the length first keeps `text[i + 1]` in range inside the loop.
    if (text.size() != 2 * size)
        return std::nullopt;
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = textrules::hexValue(text[i]);
        const int low = textrules::hexValue(text[i + 1]);
        // Comparing against `hexDigits` rejects any digit not spelled the way `appendHex` writes
        // it.
        if (high < 0 || low < 0 || hexDigits[high] != text[i] || hexDigits[low] != text[i + 1])
            return std::nullopt;
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

// The format number of a first line, 0 when it is none.
int versionOf(const std::vector<std::string_view>& fields) {
    // The header is a single field, "tarvelin-journal " followed by a positive decimal number.
    if (fields.size() != 1 || !fields[0].starts_with(headerTag))
        return 0;
    const std::string_view number = fields[0].substr(headerTag.size());
    int v = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    return ec == std::errc() && end == number.data() + number.size() && v > 0 ? v : 0;
}

bool runOf(const std::vector<std::string_view>& fields, Run& run) {
    // A run record needs exactly four fields. The id must be 32 hex characters (16 bytes), and the
    // fingerprint twice the digest's size.
    if (fields.size() != 4 || fields[0] != "R" || (fields[3] != "0" && fields[3] != "1"))
        return false;
    const std::optional<std::string> id = fromHex(fields[1], runIdBytes);
    const std::optional<std::string> fingerprint = fromHex(fields[2], run.fingerprint.size());
    if (!id || !fingerprint)
        return false;
    run.id = *id;
    std::copy(fingerprint->begin(), fingerprint->end(), run.fingerprint.begin());
    run.mustChange = fields[3] == "1";
    return true;
}

enum class NamedRow { Added, Ended, Damaged };

// A line of the named rows: the next K record or the N record that ends them. The rows were made
// durable before anything was sent: a damaged one is not a torn write but a damaged journal.
NamedRow takeNamedRow(const std::vector<std::string_view>& fields, bool intact,
                      std::vector<Row>& rows) {
    // `row != rows.size()` forces K records to be numbered 0, 1, 2… in order and N to carry their
    // count. After K 0 and K 1, "N\t2" ends the rows, while "N\t3" or a repeated "K\t1" counts as
    // damage.
    std::size_t row = 0;
    if (!intact || fields.empty() || fields[0].size() != 1 || fields.size() < 2 ||
        !rowNumber(fields[1], row) || row != rows.size())
        return NamedRow::Damaged;
    if (fields[0] == "K" && fields.size() == 4) {
        rows.push_back({unescaped(fields[2]), unescaped(fields[3]), RowState::NotSent, {}});
        return NamedRow::Added;
    }
    if (fields[0] == "N" && fields.size() == 2)
        return NamedRow::Ended;
    return NamedRow::Damaged;
}

// A G, S or F record after the named rows makes its row's state. A torn write, a row never named
// or a record of no known form changes nothing.
void takeAnswer(const std::vector<std::string_view>& fields, bool intact, std::vector<Row>& rows) {
    // Records are applied in file order, so a row's latest one wins. G then S gives Set, and a G
    // appended by a resumed run after an F makes the row InDoubt again.
    std::size_t row = 0;
    if (!intact || fields.size() < 2 || fields[0].size() != 1 || !rowNumber(fields[1], row) ||
        row >= rows.size())
        return;
    Row& r = rows[row];
    if (fields[0] == "G" && fields.size() == 2) {
        r.state = RowState::InDoubt;
    } else if (fields[0] == "S" && fields.size() == 2) {
        r.state = RowState::Set;
        r.message.clear();
    } else if (fields[0] == "F" && fields.size() == 3) {
        r.state = RowState::Failed;
        r.message = unescaped(fields[2]);
    }
}

} // namespace

// Starts from all ones and inverts the result, as the common CRC-32 does.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (const char b : bytes)
        c = table[(c ^ static_cast<unsigned char>(b)) & 0xFFU] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

std::string pathFor(std::string_view listPath) {
    std::string path(listPath);
    path += suffix;
    return path;
}

// The hash is seeded with the run id's bytes. The caller feeds it the list's bytes and finishes
// it, as `writeList` and `resumeRun` both do, so the same list under another run gets another
// fingerprint.
Sha256 fingerprintOf(std::string_view id) {
    Sha256 hash;
    hash.update(id);
    return hash;
}

std::string header() {
    return sealed(std::string(headerTag) + std::to_string(version));
}

// The id and fingerprint are written as lower-case hex and mustChange as "1" or "0": exactly the
// forms `runOf` accepts.
std::string runRecord(const Run& run) {
    std::string body = "R";
    body += separator;
    appendHex(body, run.id);
    body += separator;
    appendHex(body, std::string_view(reinterpret_cast<const char*>(run.fingerprint.data()),
                                     run.fingerprint.size()));
    body += separator;
    body += run.mustChange ? '1' : '0';
    return sealed(std::move(body));
}

// `row` must be the row's 0-based position, and calls must come in row order, since `takeNamedRow`
// rejects any gap or repeat.
std::string rowRecord(std::size_t row, std::string_view logon, std::string_view dn) {
    std::string body = withRow('K', row);
    body += separator;
    appendEscaped(body, logon);
    body += separator;
    appendEscaped(body, dn);
    return sealed(std::move(body));
}

// `rows` must equal the number of row records written before it.
std::string rowsEndRecord(std::size_t rows) {
    return sealed(withRow('N', rows));
}

std::string sentRecord(std::size_t row) {
    return sealed(withRow('G', row));
}

std::string setRecord(std::size_t row) {
    return sealed(withRow('S', row));
}

std::string failedRecord(std::size_t row, std::string_view message) {
    std::string body = withRow('F', row);
    body += separator;
    appendEscaped(body, message);
    return sealed(std::move(body));
}

Contents parse(std::string_view bytes) {
    Contents contents;
    std::vector<std::string_view> fields;
    bool headerSeen = false;
    bool runSeen = false;
    bool rowsEnded = false;
    std::size_t start = 0;
    // The part after the last LF is a torn line and never read.
    for (auto end = bytes.find(lineEnd); end != std::string_view::npos;
         start = end + 1, end = bytes.find(lineEnd, start)) {
        const std::string_view line = bytes.substr(start, end - start);
        // Every line is CRC-checked and split, the header included.
        const bool intact = fieldsOf(line, fields);
        if (!headerSeen) {
            // A damaged or foreign first line leaves version 0. Any other version is returned as
            // read, with `complete` false, so the caller can tell the two apart.
            contents.version = intact ? versionOf(fields) : 0;
            if (contents.version != version)
                return contents;
            headerSeen = true;
            continue;
        }
        if (!runSeen) {
            // Written with the rows, before anything was sent: damage is no torn write.
            if (!intact || !runOf(fields, contents.run))
                return contents;
            runSeen = true;
            continue;
        }
        if (!rowsEnded) {
            const NamedRow named = takeNamedRow(fields, intact, contents.rows);
            if (named == NamedRow::Damaged)
                return contents;
            rowsEnded = named == NamedRow::Ended;
            continue;
        }
        // After N, a torn or unknown line changes nothing and reading goes on.
        takeAnswer(fields, intact, contents.rows);
    }
    // Intact lines that stop after some K records without an N still make the journal incomplete.
    contents.complete = headerSeen && runSeen && rowsEnded;
    return contents;
}

} // namespace tarvelin::journal
