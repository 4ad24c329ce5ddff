#include "platform/Utf8Converter.h"

#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace tarvelin {
namespace {

constexpr const char* utf8Name = "UTF-8";
// A converted character is at most four UTF-8 bytes, and a character set uses at least one byte
// for it; the output grows on E2BIG all the same (a byte may stand for several characters).
constexpr std::size_t utf8BytesPerByte = 4;
constexpr std::size_t slack = 16;

class IconvConverter final : public Utf8Converter {
public:
    explicit IconvConverter(iconv_t converter)
        : m_converter(converter) {}
    ~IconvConverter() override { iconv_close(m_converter); }
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool toUtf8(std::string_view bytes, std::string& out, std::size_t& badAt) override;

private:
    iconv_t m_converter; // never iconv_open's failure value
};

// iconv's own result: false on an invalid or incomplete sequence, `badAt` its offset.
bool IconvConverter::toUtf8(std::string_view bytes, std::string& out, std::size_t& badAt) {
    iconv(m_converter, nullptr, nullptr, nullptr, nullptr); // a fresh start for every text
    out.resize(bytes.size() * utf8BytesPerByte + slack);
    // iconv's interface takes char**; it does not write through the input pointer.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t written = 0;
    for (bool flushing = false;;) {
        char* outAt = out.data() + written;
        std::size_t outLeft = out.size() - written;
        const std::size_t result = flushing ? iconv(m_converter, nullptr, nullptr, &outAt, &outLeft)
                                            : iconv(m_converter, &in, &inLeft, &outAt, &outLeft);
        written = static_cast<std::size_t>(outAt - out.data());
        if (result != static_cast<std::size_t>(-1)) {
            if (flushing)
                break;
            flushing = true; // a stateful character set may still owe bytes for its state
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

std::unique_ptr<Utf8Converter> openUtf8Converter(const std::string& name) {
    const iconv_t converter = iconv_open(utf8Name, name.c_str());
    // iconv_open's failure value is (iconv_t)-1.
    if (reinterpret_cast<std::intptr_t>(converter) == -1)
        return nullptr;
    return std::make_unique<IconvConverter>(converter);
}

} // namespace tarvelin
