#pragma once

#include "accounts/PackedSpan.h"
#include "accounts/SharedLines.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin {

// At most this many bytes of a line's DN part go into the table.
inline constexpr std::size_t maxDnBytes = 255;

// The logon and DN cells of an account line's row: the logon part untrimmed and at most
// maxDnBytes of the DN part, as textrules::splitLine cuts them.
struct LineCells {
    std::string_view logon;
    std::string_view dn;
};
LineCells cellsOfLine(std::string_view line);

// Rows of three text cells held in a few blocks of memory instead of three strings per row, in
// one of two forms:
// - appended: every cell copied into the rows' own bytes, 8 bytes a cell beside them;
// - cut from an import's lines, which they keep alive: a row is the number of its line, whose
//   logon and DN cells cellsOfLine cuts again when they are read, and its password, 8 bytes a
//   row beside the passwords' own.
// A cell reads as the bytes it was given, whatever happens to the text they were given from.
class GridRows {
public:
    static constexpr std::size_t columnCount = 3;
    // What the columns hold, for every reader and writer of the rows: row i is account i.
    static constexpr std::size_t logonColumn = 0;
    static constexpr std::size_t passwordColumn = 1;
    static constexpr std::size_t dnColumn = 2;

    GridRows() = default;

    // Rows cut from lines, a run of them: run row r is the account of line lines[r], with the
    // password passwords[ends[r - 1], ends[r]) (from 0 for the first).
    struct Run {
        std::vector<std::uint32_t> lines;
        std::string passwords;
        std::vector<std::uint32_t> ends;
        std::size_t count() const { return lines.size(); }
    };
    // The runs' rows one after the other, cut from `lines`, which they keep alive. Every line
    // number is one of `lines`, and each run has as many ends as lines, the last its
    // passwords' size. No rows may be appended to these.
    GridRows(SharedLines lines, std::vector<Run> runs);

    // Room for `rows` appended rows and `ownBytes` of their bytes, so that appending does not
    // regrow.
    void reserve(std::size_t rows, std::size_t ownBytes);
    // A failure (memory) adds no part of the row.
    void append(std::string_view first, std::string_view second, std::string_view third);

    // The three cells of a row at once, cut from its line once for rows cut from lines.
    struct Row {
        std::string_view logon;
        std::string_view password;
        std::string_view dn;
    };
    Row row(std::size_t index) const;

    std::size_t size() const { return m_lines ? m_runStarts.back() : m_cells.size() / columnCount; }
    // Valid while the rows exist; `row` < size(), `column` < columnCount.
    std::string_view cell(std::size_t row, std::size_t column) const {
        if (m_lines)
            return cutCell(row, column);
        const std::size_t index = row * columnCount + column;
        const std::uint64_t packed = m_cells[index];
        const std::uint64_t size = packedspan::sizeOf(packed);
        if (size == packedspan::mark)
            return wideCell(index);
        return at(packedspan::startOf(packed), size);
    }

private:
    // An appended cell in eight bytes: its span of the own bytes, packed. A cell that does not
    // fit so is kept aside in full, its packed form the mark.
    struct Wide {
        std::size_t index; // cell index, row * columnCount + column
        std::uint64_t start;
        std::uint64_t size;
    };

    std::string_view at(std::uint64_t start, std::uint64_t size) const {
        return {m_own.data() + start, size};
    }
    std::string_view wideCell(std::size_t index) const;
    // Where a cut row lies: its run and its place in it.
    struct CutPlace {
        const Run& run;
        std::size_t at;
        std::string_view password() const;
    };
    CutPlace cutPlace(std::size_t row) const;
    std::string_view cutCell(std::size_t row, std::size_t column) const;

    std::string m_own;
    std::vector<std::uint64_t> m_cells; // columnCount per row
    std::vector<Wide> m_wide;           // in the order of their cells

    SharedLines m_lines;                  // set for rows cut from lines
    std::vector<Run> m_runs;              // their rows, in order
    std::vector<std::size_t> m_runStarts; // run k's first row; one more for the end
};

} // namespace tarvelin
