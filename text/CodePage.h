#pragma once

#include "platform/Utf8Converter.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarvelin {

// Text of one code page (a name as iconv knows it) made UTF-8. The account files that are not UTF-8
// come from Windows exports in the machine's ANSI code page; the window takes Windows-1252, the
// batch program the code page named on its command line.
class CodePage {
public:
    static constexpr std::string_view windows1252 = "WINDOWS-1252";

    // Whether the system converts from `name` and keeps the bytes that make up the lines and DNs
    // of an account file (ASCII letters, digits, blanks and , = ; TAB) as they are: UTF-16 or
    // EBCDIC names are no code page of such a file.
    static bool isUsable(const std::string& name);

    // `name` must be usable; otherwise Failure Usage.
    explicit CodePage(const std::string& name);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    const std::string& name() const { return m_name; }

    // `bytes` made UTF-8 into `out` (replacing what it held). False when a byte sequence has no
    // character in the code page or ends inside one; `badAt` then tells where it starts.
    bool toUtf8(std::string_view bytes, std::string& out, std::size_t& badAt);

private:
    std::string m_name;
    std::unique_ptr<Utf8Converter> m_converter; // never null
};

} // namespace tarvelin
