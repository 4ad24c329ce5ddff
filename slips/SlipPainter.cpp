#include "slips/SlipPainter.h"

#include "handout/HandoutTexts.h"

#include <algorithm>

namespace tarvelin::handout {

namespace {

// A password is first made smaller to stay on one line, down to this part of its size; below
// that it wraps instead, since very small characters are misread when typed in.
constexpr double smallestOneLinePassword = 0.5;
// A slip that is too full makes the fonts of the name, logon and lines smaller first, down to
// this part of their size, and only then the password's too, which is what the reader must type
// without error.
constexpr double smallestTextBeforePassword = 0.5;
// The measured width of a shrunk one-line password is met with a little room to spare, so that
// rounding never breaks off its last character.
constexpr double oneLineRoom = 0.98;
constexpr std::array<double, 2> cutDash = {4, 3};
constexpr double cutLineWidth = 0.5;
constexpr double cutGrey = 0.55;

} // namespace

SlipPainter::SlipPainter(Canvas& canvas, const HandoutOptions& options)
    : m_canvas(canvas)
    , m_name(canvas.piece("DejaVu Sans Bold", 13, 5, PANGO_WRAP_WORD_CHAR, true))
    , m_logonLabel(canvas.label(texts::slipLogonLabel, innerWidth))
    , m_logon(canvas.piece("DejaVu Sans", 11, 5, PANGO_WRAP_CHAR, true))
    , m_passwordLabel(canvas.label(texts::slipPasswordLabel, innerWidth))
    , m_password(canvas.piece("DejaVu Sans Mono", 20, 6, PANGO_WRAP_CHAR, false))
    , m_line(canvas.piece("DejaVu Sans", 8.5, 0, PANGO_WRAP_WORD_CHAR, false))
    , m_heading(canvas.piece("DejaVu Sans Bold", 11, 0, PANGO_WRAP_WORD_CHAR, true,
                             pageWidth - 2 * margin))
    , m_hasLine(!options.operatorLine.empty()) {
    m_password.oneLineFirst = true;
    m_line.setText(options.operatorLine);
    for (Piece* alike : {&m_logonLabel, &m_passwordLabel, &m_line})
        alike->alike = true;
}

void SlipPainter::paintSlip(SlipBox box, std::string_view name, std::string_view logon,
                            std::string_view password) {
    m_name.setText(name);
    m_logon.setText(logon);
    m_password.setText(password);
    double textScale = 1;
    double passwordScale = 1;
    for (int round = 0; round < shrinkRounds && layOut(textScale, passwordScale) > innerHeight;
         ++round) {
        if (textScale > smallestTextBeforePassword)
            textScale *= shrinkStep;
        else
            passwordScale = (textScale *= shrinkStep);
    }
    double y = box.top + slipPadding;
    for (Piece* p : slipPieces()) {
        const double x = box.left + slipPadding;
        y += (p->alike ? m_canvas.showAlike(*p, x, y) : m_canvas.show(*p, x, y)) +
             p->gapAfter * textScale;
    }
}

void SlipPainter::paintHeading(std::string_view heading) {
    m_heading.setText(heading);
    m_heading.fitInto(headerHeight - slipPadding / 2);
    m_canvas.show(m_heading, margin, margin);
}

void SlipPainter::paintCutLines(int slipsOnPage) {
    cairo_t* cr = m_canvas.cr();
    const int rowsUsed = (slipsOnPage + columns - 1) / columns;
    cairo_save(cr);
    cairo_set_source_rgb(cr, cutGrey, cutGrey, cutGrey);
    cairo_set_line_width(cr, cutLineWidth);
    cairo_set_dash(cr, cutDash.data(), static_cast<int>(cutDash.size()), 0);
    const double top = margin + headerHeight;
    const double bottom = top + rowsUsed * slipHeight;
    for (int row = 0; row <= rowsUsed; ++row) {
        cairo_move_to(cr, margin, top + row * slipHeight);
        cairo_line_to(cr, pageWidth - margin, top + row * slipHeight);
    }
    for (int column = 0; column <= columns; ++column) {
        cairo_move_to(cr, margin + column * slipWidth, top);
        cairo_line_to(cr, margin + column * slipWidth, bottom);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

std::array<Piece*, 6> SlipPainter::allSlipPieces() {
    return {&m_name, &m_logonLabel, &m_logon, &m_passwordLabel, &m_password, &m_line};
}

std::vector<Piece*> SlipPainter::slipPieces() {
    const auto all = allSlipPieces();
    return std::vector<Piece*>(all.begin(), all.end() - (m_hasLine ? 0 : 1));
}

double SlipPainter::layOut(double textScale, double passwordScale) {
    double total = 0;
    for (Piece* p : slipPieces()) {
        double size = p->fullSize * (p->oneLineFirst ? passwordScale : textScale);
        p->setSize(size);
        if (p->oneLineFirst) {
            const double width = p->naturalWidth();
            if (width > innerWidth) {
                size = std::max(size * innerWidth / width * oneLineRoom,
                                size * smallestOneLinePassword);
                p->setSize(size);
            }
        }
        total += p->height() + p->gapAfter * textScale;
    }
    return total;
}

} // namespace tarvelin::handout
