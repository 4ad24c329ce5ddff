#include "text/Encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvelin::encoding {
namespace {

constexpr unsigned char cp1252HighFirst = 0x80; // 0x80..0x9F differ from Latin-1
constexpr unsigned char latin1First = 0xA0;     // 0xA0..0xFF are U+00A0..U+00FF
constexpr char32_t undefinedByte = 0;
constexpr char32_t replacementCharacter = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined.
constexpr std::array<char32_t, 32> cp1252High = {
    0x20AC,        undefinedByte, 0x201A, 0x0192, 0x201E, 0x2026,        0x2020, 0x2021,
    0x02C6,        0x2030,        0x0160, 0x2039, 0x0152, undefinedByte, 0x017D, undefinedByte,
    undefinedByte, 0x2018,        0x2019, 0x201C, 0x201D, 0x2022,        0x2013, 0x2014,
    0x02DC,        0x2122,        0x0161, 0x203A, 0x0153, undefinedByte, 0x017E, 0x0178};

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Decodes the character at `pos` and advances past it. Rejects overlong forms, surrogates,
// code points above U+10FFFF and truncated sequences (the rules of RFC 3629); a rejected
// sequence leaves `pos` past its maximal subpart (the lead and the bytes after it that could
// still have begun a character), the unit Unicode replaces by one U+FFFD.
bool decodeNext(std::string_view bytes, std::size_t& pos, char32_t& codePoint) {
    const auto byteAt = [&](std::size_t i) {
        return static_cast<unsigned char>(bytes[i]);
    };
    const unsigned char lead = byteAt(pos);
    if (lead < asciiLimit) {
        codePoint = lead;
        ++pos;
        return true;
    }
    std::size_t length = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            secondMin = 0xA0; // no overlong three-byte forms
        else if (lead == 0xED)
            secondMax = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            secondMin = 0x90; // no overlong four-byte forms
        else if (lead == 0xF4)
            secondMax = 0x8F; // nothing above U+10FFFF
    } else {
        ++pos;
        return false; // continuation byte, overlong lead C0/C1, or F5..FF
    }
    for (std::size_t i = 1; i < length; ++i) {
        const bool fits = pos + i < bytes.size() &&
                          (i == 1 ? byteAt(pos + i) >= secondMin && byteAt(pos + i) <= secondMax
                                  : isContinuation(byteAt(pos + i)));
        if (!fits) {
            pos += i;
            return false;
        }
        codePoint = (codePoint << 6) | (byteAt(pos + i) & 0x3F);
    }
    pos += length;
    return true;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    std::size_t pos = 0;
    char32_t codePoint = 0;
    while (pos < bytes.size()) {
        if (static_cast<unsigned char>(bytes[pos]) < asciiLimit) {
            ++pos;
            continue;
        }
        if (!decodeNext(bytes, pos, codePoint))
            return false;
    }
    return true;
}

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < asciiLimit) {
            out.push_back(c);
        } else if (byte < latin1First) {
            const char32_t mapped = cp1252High[byte - cp1252HighFirst];
            appendUtf8(out, mapped == undefinedByte ? replacementCharacter : mapped);
        } else {
            appendUtf8(out, byte);
        }
    }
    return out;
}

std::optional<std::string> utf8ToCp1252(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    char32_t codePoint = 0;
    while (pos < utf8.size()) {
        if (!decodeNext(utf8, pos, codePoint))
            return std::nullopt;
        if (codePoint < asciiLimit || (codePoint >= latin1First && codePoint <= 0xFF)) {
            out.push_back(static_cast<char>(codePoint));
            continue;
        }
        bool found = false;
        for (std::size_t i = 0; i < cp1252High.size(); ++i) {
            if (cp1252High[i] != undefinedByte && cp1252High[i] == codePoint) {
                out.push_back(static_cast<char>(cp1252HighFirst + i));
                found = true;
                break;
            }
        }
        if (!found)
            return std::nullopt;
    }
    return out;
}

bool isUtf8CutShort(std::string_view bytes) {
    constexpr unsigned char firstLead = 0xC2;
    constexpr unsigned char lastLead = 0xF4;
    std::size_t pos = 0;
    char32_t codePoint = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (decodeNext(bytes, pos, codePoint))
            continue;
        // A lead whose maximal subpart reaches the end began a character cut short; any other
        // failure is a bad byte.
        const auto lead = static_cast<unsigned char>(bytes[start]);
        return pos == bytes.size() && lead >= firstLead && lead <= lastLead;
    }
    return false;
}

void appendUtf16Le(std::string& out, std::string_view utf8) {
    constexpr char32_t firstSupplementary = 0x10000;
    constexpr char32_t highSurrogate = 0xD800;
    constexpr char32_t lowSurrogate = 0xDC00;
    const auto appendUnit = [&out](char32_t unit) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    };
    std::size_t pos = 0;
    char32_t codePoint = 0;
    while (pos < utf8.size()) {
        // A run of ASCII widened in one step: an ASCII byte is never part of another character's
        // sequence, so this gives the units the decoding would.
        std::size_t end = pos;
        while (end < utf8.size() && static_cast<unsigned char>(utf8[end]) < asciiLimit)
            ++end;
        if (end > pos) {
            const std::size_t start = out.size();
            out.resize(start + 2 * (end - pos)); // the high bytes stay zero
            for (std::size_t i = pos; i < end; ++i)
                out[start + 2 * (i - pos)] = utf8[i];
            pos = end;
            continue;
        }
        if (!decodeNext(utf8, pos, codePoint))
            codePoint = replacementCharacter;
        if (codePoint < firstSupplementary) {
            appendUnit(codePoint);
        } else {
            codePoint -= firstSupplementary;
            appendUnit(highSurrogate | (codePoint >> 10));
            appendUnit(lowSurrogate | (codePoint & 0x3FF));
        }
    }
}

std::string displayText(std::string_view bytes) {
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return cp1252ToUtf8(bytes);
}

} // namespace tarvelin::encoding
