#include "text/CodePage.h"

#include "platform/Failure.h"
#include "text/CodePageTexts.h"

namespace tarvelin {
namespace {

constexpr std::string_view accountFileBytes =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ,=;\t\r\n";

// The system's converter from `name` when it keeps the bytes of an account file's lines and DNs
// as they are; null otherwise.
std::unique_ptr<Utf8Converter> usableConverter(const std::string& name) {
    std::unique_ptr<Utf8Converter> converter = openUtf8Converter(name);
    if (!converter)
        return nullptr;
    std::string out;
    std::size_t badAt = 0;
    if (!converter->toUtf8(accountFileBytes, out, badAt) || out != accountFileBytes)
        return nullptr;
    return converter;
}

} // namespace

bool CodePage::isUsable(const std::string& name) {
    return usableConverter(name) != nullptr;
}

CodePage::CodePage(const std::string& name)
    : m_name(name)
    , m_converter(usableConverter(name)) {
    if (!m_converter)
        throw Failure(FailureCode::Usage, texts::unknownCodePage(name));
}

CodePage::~CodePage() = default;

bool CodePage::toUtf8(std::string_view bytes, std::string& out, std::size_t& badAt) {
    return m_converter->toUtf8(bytes, out, badAt);
}

} // namespace tarvelin
