#include "text/CodePage.h"

#include "platform/Failure.h"
#include "platform/Texts.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace tarvelin {
namespace {

constexpr std::string_view utf8Name = "UTF-8";
constexpr std::string_view accountFileBytes =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ,=;\t\r\n";
// A converted character is at most four UTF-8 bytes, and a code page uses at least one byte for
// it; the output grows on E2BIG all the same (a byte may stand for several characters).
constexpr std::size_t utf8BytesPerByte = 4;
constexpr std::size_t slack = 16;

iconv_t open(const std::string& name) {
    return iconv_open(std::string(utf8Name).c_str(), name.c_str());
}

// iconv_open's failure value is (iconv_t)-1.
bool failed(iconv_t converter) {
    return reinterpret_cast<std::intptr_t>(converter) == -1;
}

// iconv's own result: false on an invalid or incomplete sequence, `badAt` its offset.
bool convert(iconv_t converter, std::string_view bytes, std::string& out, std::size_t& badAt) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr); // a fresh start for every text
    out.resize(bytes.size() * utf8BytesPerByte + slack);
    // iconv's interface takes char**; it does not write through the input pointer.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    for (bool flushing = false;;) {
        char* outAt = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = flushing ? iconv(converter, nullptr, nullptr, &outAt, &outLeft)
                                            : iconv(converter, &in, &inLeft, &outAt, &outLeft);
        written = static_cast<std::size_t>(outAt - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true; // a stateful code page may still owe bytes for its state
            continue;
        }
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        badAt = bytes.size() - inLeft;
        out.clear();
        return false;
    }
    out.resize(written);
    return true;
}

} // namespace

bool CodePage::isUsable(const std::string& name) {
    const iconv_t converter = open(name);
    if (failed(converter))
        return false;
    std::string out;
    std::size_t badAt = 0;
    const bool same = convert(converter, accountFileBytes, out, badAt) && out == accountFileBytes;
    iconv_close(converter);
    return same;
}

CodePage::CodePage(const std::string& name)
    : m_name(name)
    , m_converter(nullptr) {
    if (!isUsable(name) || failed(m_converter = open(name)))
        throw Failure(FailureCode::Usage, texts::unknownCodePage(name));
}

CodePage::~CodePage() {
    iconv_close(static_cast<iconv_t>(m_converter));
}

bool CodePage::toUtf8(std::string_view bytes, std::string& out, std::size_t& badAt) {
    return convert(static_cast<iconv_t>(m_converter), bytes, out, badAt);
}

} // namespace tarvelin
