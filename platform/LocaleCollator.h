#pragma once

#include <memory>
#include <string>

namespace tarvelin {

// The collation of one installed locale of the system, which accounts/Collation orders the
// account lines by (newlocale and strcoll_l on POSIX, PosixLocaleCollator.cpp).
class LocaleCollator {
public:
    virtual ~LocaleCollator() = default;
    // Negative, zero or positive as `a` comes before, with or after `b` in the locale's order;
    // both are NUL-terminated and read up to their first NUL.
    virtual int compare(const char* a, const char* b) const = 0;
};

// The collator of the locale `name`, or null where bytes decide: a locale of plain byte order
// (C, POSIX, C.UTF-8) or one that is not installed.
std::unique_ptr<const LocaleCollator> openLocaleCollator(const std::string& name);

// The name of the locale the user chose for collation (LC_ALL, LC_COLLATE, LANG as the C library
// reads them); empty when none is set.
std::string userCollationLocaleName();

} // namespace tarvelin
