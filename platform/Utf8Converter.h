#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarvelin {

// Text of one named character set made UTF-8: the one thing the code pages of text/ need of the
// system (iconv on POSIX, PosixUtf8Converter.cpp). Every call converts one whole text from a
// fresh start, so a converter can be reused for any number of texts.
class Utf8Converter {
public:
    virtual ~Utf8Converter() = default;
    // `bytes` made UTF-8 into `out` (replacing what it held). False when a byte sequence has no
    // character in the set or ends inside one; `badAt` then tells where it starts and `out` is
    // empty.
    virtual bool toUtf8(std::string_view bytes, std::string& out, std::size_t& badAt) = 0;
};

// A converter from the set `name` (a name as iconv knows it, such as "WINDOWS-1252" or
// "CP932"), or null when the system has none of that name.
std::unique_ptr<Utf8Converter> openUtf8Converter(const std::string& name);

} // namespace tarvelin
