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

// Renders the rows [0, rows) piece by piece, `rowsPerPiece` rows to a piece (an eighth of that
// where the calling thread renders them alone), and hands every piece to `write` in row order on
// the calling thread, so the files see exactly the bytes of
// rendering row after row. `render(first, last, piece)` appends the texts of rows [first, last)
// to the emptied piece; it runs on several threads at once for different pieces, so it may only
// read what they share. A few workers render the pieces ahead of the writer, each into buffers
// of its own; at most two pieces a worker are held. A table of few pieces is rendered and
// written on the calling thread alone. A failing `write` ends the run with its failure once the
// workers have stopped; a failing `render` ends it when the writer reaches that piece, after
// every piece before it was written, with the failure of the lowest failing piece.
void renderInOrder(std::size_t rows, std::size_t rowsPerPiece,
                   const std::function<void(std::size_t, std::size_t, Piece&)>& render,
                   const std::function<void(const Piece&)>& write);

} // namespace tarvelin::rowpieces
