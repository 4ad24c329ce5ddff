#include "platform/LocaleCollator.h"

#include <clocale> // newlocale, freelocale and locale_t of POSIX
#include <cstdlib>
#include <cstring> // strcoll_l of POSIX

namespace tarvelin {
namespace {

// These collate by their bytes (strcoll_l is strcmp there), which the caller does faster itself.
bool isPlainCLocale(const std::string& name) {
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 ||
           name.rfind("POSIX.", 0) == 0;
}

class PosixLocaleCollator final : public LocaleCollator {
public:
    explicit PosixLocaleCollator(locale_t locale)
        : m_locale(locale) {}
    ~PosixLocaleCollator() override { freelocale(m_locale); }
    PosixLocaleCollator(const PosixLocaleCollator&) = delete;
    PosixLocaleCollator& operator=(const PosixLocaleCollator&) = delete;

    int compare(const char* a, const char* b) const override { return strcoll_l(a, b, m_locale); }

private:
    locale_t m_locale; // never null
};

} // namespace

std::unique_ptr<const LocaleCollator> openLocaleCollator(const std::string& name) {
    if (isPlainCLocale(name))
        return nullptr;
    locale_t locale = newlocale(LC_COLLATE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!locale)
        return nullptr;
    return std::make_unique<const PosixLocaleCollator>(locale);
}

std::string userCollationLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace tarvelin
