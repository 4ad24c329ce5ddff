#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tarvelin::rowpieces {

// The export's texts of a run of consecutive rows: the script's and the list's bytes for them.
struct Piece {
    std::string script;
    std::string list;
};

// Renders the rows [0, rows) piece by piece, `rowsPerPiece` rows to a piece, and hands every
// piece to `write` in row order on the calling thread, so the files see exactly the bytes of
// rendering row after row. `render(first, last, piece)` appends the texts of rows [first, last)
// to the emptied piece; it runs on several threads at once for different pieces, so it may only
// read what they share. Up to workerCount() pieces (a window) are rendered side by side while
// the calling thread writes the window before; at most two windows are held at any time. A table
// of one piece is rendered and written on the calling thread alone. An exception of `write`
// ends the run after the rendering beside it has ended; one of `render` ends it before the
// failing piece is written.
void renderInOrder(std::size_t rows, std::size_t rowsPerPiece,
                   const std::function<void(std::size_t, std::size_t, Piece&)>& render,
                   const std::function<void(const Piece&)>& write);

// Whether `count` items are worth shares of at least `itemsPerShare` each on several threads,
// and how many: 1 means the calling thread alone.
std::size_t sharesFor(std::size_t count, std::size_t itemsPerShare);

} // namespace tarvelin::rowpieces
