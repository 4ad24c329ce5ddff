/*
 * Builds the one painter for all of a handout's pages, which holds the canvas and the slip and
 * class-list painters. It also adds the centred grey footer drawn at each page's foot.
 */
#include "slips/PagePainter.h"

#include "handout/HandoutTexts.h"

namespace tarvelin::handout {

PagePainter::PagePainter(cairo_t* cr, const Sink& sink, const HandoutOptions& options)
    : Canvas(cr, sink)
    , SlipPainter(static_cast<Canvas&>(*this), options)
    , ClassListPainter(static_cast<Canvas&>(*this))
    , m_footer(piece("DejaVu Sans", 8, 0, PANGO_WRAP_WORD_CHAR, false, pageWidth - 2 * margin)) {
    m_footer.setSize(m_footer.fullSize);
    m_footer.grey = labelGrey;
    pango_layout_set_alignment(m_footer.layout.get(), PANGO_ALIGN_CENTER);
}

void PagePainter::paintFooter(int page, int pages, std::string_view date) {
    m_footer.setText(texts::handoutFooter(page, pages, date));
    // The footer's bottom edge sits at `pageHeight - margin`, so a footer text that wraps grows
    // upward.
    show(m_footer, margin, pageHeight - margin - m_footer.height());
}

} // namespace tarvelin::handout
