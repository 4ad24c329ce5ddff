#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// Rows of three text cells held in two blocks of memory instead of three strings per row. A
// cell is a span either of a shared text that the rows were cut from (the lines of an import,
// kept alive for as long as any rows refer to it) or of the rows' own bytes, which receive a
// copy of every other cell. Rows are only ever appended; a cell reads as the bytes it was
// given, whatever happens to the text they were given from.
class GridRows {
public:
    static constexpr std::size_t columnCount = 3;

    GridRows() = default;
    // Cells given as views into `source` are referred to instead of copied.
    explicit GridRows(std::shared_ptr<const std::string> source);

    // Room for `rows` rows and `ownBytes` copied bytes, so that appending does not regrow.
    void reserve(std::size_t rows, std::size_t ownBytes);
    void append(std::string_view first, std::string_view second, std::string_view third);

    std::size_t size() const { return m_spans.size() / columnCount; }
    // Valid while the rows exist; `row` < size(), `column` < columnCount.
    std::string_view cell(std::size_t row, std::size_t column) const {
        const Span& span = m_spans[row * columnCount + column];
        if (span.start < m_source.size())
            return {m_source.data() + span.start, span.size};
        return {m_own.data() + (span.start - m_source.size()), span.size};
    }

private:
    // Starts below the source's size lie in the source; the own bytes follow it.
    struct Span {
        std::uint64_t start;
        std::uint64_t size;
    };
    Span spanOf(std::string_view text);

    std::shared_ptr<const std::string> m_owner;
    std::string_view m_source; // all of *m_owner, or empty
    std::string m_own;
    std::vector<Span> m_spans; // columnCount per row
};

} // namespace tarvelin
