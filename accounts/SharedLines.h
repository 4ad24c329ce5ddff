#pragma once

#include "text/TextRules.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// Where each of a text's lines starts, in increasing order, in 4 bytes a line: an offset from
// the start of its group of lines, whose own start is kept in full. A group longer than 4 GiB
// in all is more than any memory could hold beside its text (std::bad_alloc).
class LineStarts {
public:
    LineStarts() = default;
    LineStarts(std::initializer_list<std::size_t> starts) {
        for (const std::size_t start : starts)
            push_back(start);
    }

    std::size_t size() const { return m_offsets.size(); }
    std::size_t operator[](std::size_t i) const {
        return m_groupStarts[i >> groupBits] + m_offsets[i];
    }
    std::size_t back() const { return (*this)[size() - 1]; }

    void reserve(std::size_t count) {
        m_offsets.reserve(count);
        m_groupStarts.reserve((count >> groupBits) + 1);
    }
    // The offsets' block, to be made present before it is filled.
    const void* block() const { return m_offsets.data(); }
    std::size_t blockBytes() const { return m_offsets.capacity() * sizeof(std::uint32_t); }
    // `start` is at least the last one.
    void push_back(std::size_t start) {
        if ((m_offsets.size() & groupMask) == 0)
            m_groupStarts.push_back(start);
        const std::size_t offset = start - m_groupStarts.back();
        if (offset > std::numeric_limits<std::uint32_t>::max())
            throw std::bad_alloc();
        m_offsets.push_back(static_cast<std::uint32_t>(offset));
    }

private:
    static constexpr unsigned groupBits = 12;
    static constexpr std::size_t groupMask = (std::size_t{1} << groupBits) - 1;
    std::vector<std::uint32_t> m_offsets;
    std::vector<std::size_t> m_groupStarts;
};

// An import's lines as its rewrite holds them, each followed by CR LF in one text, with where
// each starts, both shared: what refers to the lines (the check list's names, a generation's
// rows) keeps them alive and unchanged after the list that made them is replaced, at the cost of
// a few pointers instead of a copy of every line. Empty when made empty or when the text was let
// go.
class SharedLines {
public:
    using Starts = LineStarts; // line i starts at [i]; one more for the end

    SharedLines() = default;
    SharedLines(std::shared_ptr<const std::string> text, std::shared_ptr<const Starts> starts)
        : m_text(std::move(text))
        , m_starts(std::move(starts)) {}

    explicit operator bool() const { return m_text != nullptr; }
    std::size_t count() const { return m_starts ? m_starts->size() - 1 : 0; }
    // A view into the shared text, valid while any copy of this refers to it.
    std::string_view item(std::size_t i) const { return lineOf(*m_text, *m_starts, i); }
    // Line i of a text laid out so, without its line end.
    static std::string_view lineOf(std::string_view text, const Starts& starts, std::size_t i) {
        return text.substr(starts[i], starts[i + 1] - starts[i] - lineEnd.size());
    }
    const std::shared_ptr<const std::string>& text() const { return m_text; }
    // The very same lines, not merely equal ones.
    bool sameAs(const SharedLines& other) const {
        return m_text == other.m_text && m_starts == other.m_starts;
    }

private:
    static constexpr std::string_view lineEnd = textrules::lineEnd;
    std::shared_ptr<const std::string> m_text;
    std::shared_ptr<const Starts> m_starts;
};

} // namespace tarvelin
