#pragma once

#include "accounts/PackedSpan.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// The lines of one text in a collation's order, each kept as where it lies in that text, which
// must outlive them: 24 bytes a line and no copy of any.
class OrderedLines {
public:
    std::size_t count() const { return m_views.empty() ? m_lines.size() : m_views.size(); }
    std::string_view line(std::size_t i) const {
        if (!m_views.empty())
            return m_views[i];
        const std::uint64_t place = m_lines[i].place;
        return {m_base + packedspan::startOf(place),
                static_cast<std::size_t>(packedspan::sizeOf(place))};
    }

    // The sort's two keys, then the line's start in the text and its size (packedspan).
    struct Line {
        std::uint64_t key;
        std::uint64_t key2;
        std::uint64_t place;
    };

private:
    friend class Collation;
    const char* m_base = nullptr;
    std::vector<Line> m_lines;
    // Instead, where a line is too long for a place: the lines as views, in order.
    std::vector<std::string_view> m_views;
};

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
    // The lines of `text`, cut by splitLineViews' rule, in this order.
    OrderedLines order(std::string_view text) const;

private:
    struct Impl;
    explicit Collation(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> m_impl;
};

} // namespace tarvelin
