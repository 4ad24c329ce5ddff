#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// The order of the account lines: case-insensitive (ASCII folding first), then the collation of the
// user's locale where that locale is installed; lines that compare equal are ordered by their
// bytes, so the order is total and sorting an already sorted list changes nothing. Without a
// usable locale (C, POSIX, C.UTF-8 or one that is not installed) the folded bytes decide.
class Collation {
public:
    // LC_ALL, LC_COLLATE, LANG as the C library reads them.
    static Collation fromEnvironment();
    // Folded byte order only.
    static Collation bytewise();
    // A named locale; falls back to bytewise() when it is not installed.
    static Collation forLocale(const std::string& name);

    Collation(const Collation&);
    Collation& operator=(const Collation&);
    Collation(Collation&&) noexcept;
    Collation& operator=(Collation&&) noexcept;
    ~Collation();

    bool usesLocale() const;
    bool less(std::string_view a, std::string_view b) const;
    // Sorts in place; stable results for equal lines are guaranteed by the byte tie-break.
    void sort(std::vector<std::string_view>& lines) const;

private:
    struct Impl;
    explicit Collation(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> m_impl;
};

} // namespace tarvelin
