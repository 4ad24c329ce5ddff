#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
    // What the columns hold, for every reader and writer of the rows: row i is account i.
    static constexpr std::size_t logonColumn = 0;
    static constexpr std::size_t passwordColumn = 1;
    static constexpr std::size_t dnColumn = 2;

    GridRows() = default;
    // Cells given as views into `source` are referred to instead of copied.
    explicit GridRows(std::shared_ptr<const std::string> source);

    // Room for `rows` rows and `ownBytes` copied bytes, so that appending does not regrow.
    void reserve(std::size_t rows, std::size_t ownBytes);
    // A failure (memory) adds no part of the row.
    void append(std::string_view first, std::string_view second, std::string_view third);

    std::size_t size() const { return m_cells.size() / columnCount; }
    // Valid while the rows exist; `row` < size(), `column` < columnCount.
    std::string_view cell(std::size_t row, std::size_t column) const {
        const std::size_t index = row * columnCount + column;
        const std::uint64_t packed = m_cells[index];
        const std::uint64_t size = packed & sizeMask;
        if (size == sizeMask)
            return wideCell(index);
        return at(packed >> sizeBits, size);
    }

private:
    // A cell in eight bytes: where it starts in the source followed by the own bytes (40 bits),
    // and its size (24 bits). A cell that does not fit so is kept aside in full, marked by the
    // largest size.
    static constexpr unsigned sizeBits = 24;
    static constexpr std::uint64_t sizeMask = (std::uint64_t{1} << sizeBits) - 1;
    static constexpr std::uint64_t startLimit = std::uint64_t{1} << (64 - sizeBits);
    struct Wide {
        std::size_t index; // cell index, row * columnCount + column
        std::uint64_t start;
        std::uint64_t size;
    };

    std::string_view at(std::uint64_t start, std::uint64_t size) const {
        if (start < m_source.size())
            return {m_source.data() + start, size};
        return {m_own.data() + (start - m_source.size()), size};
    }
    std::string_view wideCell(std::size_t index) const;
    // Where `text` lies in the source followed by the own bytes; copied to the own bytes first
    // unless it lies in the source.
    std::uint64_t placeOf(std::string_view text);

    std::shared_ptr<const std::string> m_owner;
    std::string_view m_source; // all of *m_owner, or empty
    std::string m_own;
    std::vector<std::uint64_t> m_cells; // columnCount per row
    std::vector<Wide> m_wide;           // in the order of their cells
};

} // namespace tarvelin
