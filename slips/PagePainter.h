#pragma once

#include "handout/Handout.h"
#include "slips/Canvas.h"
#include "slips/ClassListPainter.h"
#include "slips/Piece.h"
#include "slips/SlipPainter.h"

#include <string_view>

namespace tarvelin::handout {

// All a handout's pages show: the slips with their heading and cut lines, the class lists, and
// every page's footer, drawn on one canvas. The canvas is the first base, so that it exists
// before the painters make their pieces on it; they keep a reference to it, so a painter is
// neither copied nor moved.
class PagePainter : private Canvas, public SlipPainter, public ClassListPainter {
public:
    PagePainter(cairo_t* cr, const Sink& sink, const HandoutOptions& options);
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    void paintFooter(int page, int pages, std::string_view date);

private:
    Piece m_footer;
};

} // namespace tarvelin::handout
