/*
 * Turns a UTF-8 password into the quoted UTF-16LE byte string. decode reads one code point at a
 * time and rejects ill-formed input, and appendUnit writes each 16-bit unit low byte first, using
 * a surrogate pair above U+FFFF.
 */
#include "apply/UnicodePwd.h"

#include <cstdint>

namespace tarvelin {
namespace {

void appendUnit(std::string& out, std::uint32_t unit) {
    out += static_cast<char>(unit & 0xFFU);
    out += static_cast<char>((unit >> 8) & 0xFFU);
}

// Decodes one code point at `i`, advancing it; false for every ill-formed sequence.
bool decode(std::string_view s, std::size_t& i, std::uint32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    // The lead byte fixes how many continuation bytes follow and the smallest code point that
    // length may encode; a lead of 0x80 to 0xBF or 0xF8 and up fails.
    if ((b0 & 0xE0U) == 0xC0U) {
        extra = 1;
        cp = b0 & 0x1FU;
        min = 0x80;
    } else if ((b0 & 0xF0U) == 0xE0U) {
        extra = 2;
        cp = b0 & 0x0FU;
        min = 0x800;
    } else if ((b0 & 0xF8U) == 0xF0U) {
        extra = 3;
        cp = b0 & 0x07U;
        min = 0x10000;
    } else {
        return false;
    }
    if (i + extra >= s.size())
        return false;
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0U) != 0x80U)
            return false;
        cp = (cp << 6) | (b & 0x3FU);
    }
    // Rejects overlong forms (C0 80 gives 0, below the minimum 0x80), values past 0x10FFFF and the
    // surrogate range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    i += extra + 1;
    return true;
}

} // namespace

std::optional<std::string> unicodePwdValue(std::string_view utf8) {
    std::string out;
    // Each input byte yields at most two output bytes, a four-byte sequence giving one surrogate
    // pair, plus four for the quotes. Reserving that keeps every append in one buffer, which wipe
    // then covers.
    out.reserve(2 * utf8.size() + 4);
    appendUnit(out, '"');
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = 0;
        if (!decode(utf8, i, cp)) {
            wipe(out);
            return std::nullopt;
        }
        // U+1F600 becomes 0xF600 after the subtraction, giving the units 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            appendUnit(out, 0xD800U + (cp >> 10));
            appendUnit(out, 0xDC00U + (cp & 0x3FFU));
        } else {
            appendUnit(out, cp);
        }
    }
    appendUnit(out, '"');
    return out;
}

void wipe(std::string& bytes) noexcept {
    volatile char* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        p[i] = 0;
    bytes.clear();
}

} // namespace tarvelin
