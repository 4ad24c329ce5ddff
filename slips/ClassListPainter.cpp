/*
 * Lays out and draws the top and rows of a class-list page on the shared canvas. Each `set` call
 * measures a text and returns its height, and the matching `paint` call draws what was set last,
 * so a row must be set right before it is painted. A row is tried first as one tab-separated
 * layout at full size, and only otherwise as two column pieces shrunk to fit. Each painted row
 * records its rule's y in `m_rules`, and `paintListRules` strokes them all and empties the list,
 * so it is called once per page after that page's rows.
 */
#include "slips/ClassListPainter.h"

#include "handout/HandoutTexts.h"

#include <algorithm>

namespace tarvelin::handout {

namespace {

// Gap below the column labels and below every row; a row's rule is drawn in the middle of this
// gap.
constexpr double listRowGap = 4;
constexpr double listRuleWidth = 0.3;
constexpr double listRuleGrey = 0.75;

} // namespace

ClassListPainter::ClassListPainter(Canvas& canvas)
    : m_canvas(canvas)
    , m_listHeading(canvas.piece("DejaVu Sans Bold", 13, 4, PANGO_WRAP_WORD_CHAR, true, listWidth))
    , m_listMustChange(canvas.piece("DejaVu Sans", 9, 8, PANGO_WRAP_WORD_CHAR, false, listWidth))
    , m_listNameLabel(canvas.label(texts::classListNameLabel, listNameWidth))
    , m_listLogonLabel(canvas.label(texts::slipLogonLabel, listLogonWidth))
    , m_listName(canvas.piece("DejaVu Sans", 10, 0, PANGO_WRAP_WORD_CHAR, true, listNameWidth))
    , m_listLogon(canvas.piece("DejaVu Sans", 10, 0, PANGO_WRAP_CHAR, true, listLogonWidth))
    , m_listLine(canvas.piece("DejaVu Sans", 10, 0, PANGO_WRAP_CHAR, true, listWidth)) {
    // The must-change text never varies, so it is set and sized once here and not in `setListTop`.
    m_listMustChange.setText(texts::classListMustChangeLine);
    m_listMustChange.setSize(m_listMustChange.fullSize);
    m_listLine.setSize(m_listLine.fullSize);
    // A width of -1 turns wrapping off, so the layout's size is the text's natural width, which
    // `setListLine` compares with `listWidth`.
    pango_layout_set_width(m_listLine.layout.get(), -1);
    // The layout is shown at x = `margin`, so a tab stop at `listLogonLeft - margin` puts the
    // logon at `listLogonLeft` on the page. FALSE means the position is in Pango units, not
    // pixels.
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, FALSE, PANGO_TAB_LEFT,
                                                             pangoUnits(listLogonLeft - margin));
    pango_layout_set_tabs(m_listLine.layout.get(), tabs);
    // Pango copies the tab array, so it can be freed here.
    pango_tab_array_free(tabs);
}

// The height returned must equal the advance `paintListTop` makes below `margin`, since callers
// size a page's room for rows from it.
double ClassListPainter::setListTop(std::string_view heading, bool mustChange) {
    m_listHeading.setText(heading);
    // A heading may take at most a third of the page, so that rows still fit below it.
    m_listHeading.fitInto((bodyBottom - margin) / 3);
    m_listHasMustChange = mustChange;
    // Same sum as `paintListTop`: heading and gap, the optional must-change line and gap, the
    // taller of the two labels, then `listRowGap`.
    return m_listHeading.height() + m_listHeading.gapAfter +
           (mustChange ? m_listMustChange.height() + m_listMustChange.gapAfter : 0) +
           std::max(m_listNameLabel.height(), m_listLogonLabel.height()) + listRowGap;
}

double ClassListPainter::paintListTop() {
    double y = margin;
    y += m_canvas.show(m_listHeading, margin, y) + m_listHeading.gapAfter;
    if (m_listHasMustChange)
        y += m_canvas.show(m_listMustChange, margin, y) + m_listMustChange.gapAfter;
    const double nameLabel = m_canvas.show(m_listNameLabel, margin, y);
    const double logonLabel = m_canvas.show(m_listLogonLabel, listLogonLeft, y);
    // Both labels start at the same y, so the taller one decides where the rows begin.
    return y + std::max(nameLabel, logonLabel) + listRowGap;
}

// When the row does not fit on one line, the loop sets a size before each check, so the sizes left
// are those that met `room`. If none do, the sizes stay at the last scale tried, `shrinkStep` to
// the power `shrinkRounds - 1`. For example, sizes go 1, 0.9, 0.81 of full size until
// `listRowHeight()` is at most `room`.
double ClassListPainter::setListRow(std::string_view name, std::string_view logon, double room) {
    m_listRowOnOneLine = setListLine(name, logon);
    if (m_listRowOnOneLine)
        return listRowHeight();
    m_listName.setText(name);
    m_listLogon.setText(logon);
    double scale = 1;
    for (int round = 0; round < shrinkRounds; ++round, scale *= shrinkStep) {
        m_listName.setSize(m_listName.fullSize * scale);
        m_listLogon.setSize(m_listLogon.fullSize * scale);
        if (listRowHeight() <= room)
            break;
    }
    return listRowHeight();
}

// Draws whichever form the last `setListRow` chose, so it paints the row set last, not a row
// passed in.
void ClassListPainter::paintListRow(double y) {
    if (m_listRowOnOneLine) {
        m_canvas.show(m_listLine, margin, y);
    } else {
        m_canvas.show(m_listName, margin, y);
        m_canvas.show(m_listLogon, listLogonLeft, y);
    }
    m_rules.push_back(y + listRowHeight() - listRowGap / 2);
}

// Every recorded rule becomes one path stroked once. save and restore keep the grey and the line
// width from reaching later drawing, and clearing `m_rules` readies it for the next page.
void ClassListPainter::paintListRules() {
    cairo_t* cr = m_canvas.cr();
    cairo_save(cr);
    // Drops any current path, so that no earlier segment is stroked with the rules.
    cairo_new_path(cr);
    cairo_set_source_rgb(cr, listRuleGrey, listRuleGrey, listRuleGrey);
    cairo_set_line_width(cr, listRuleWidth);
    for (const double rule : m_rules) {
        cairo_move_to(cr, margin, rule);
        cairo_line_to(cr, pageWidth - margin, rule);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    m_rules.clear();
}

double ClassListPainter::listRowHeight() const {
    if (m_listRowOnOneLine)
        return m_listLine.height() + listRowGap;
    return std::max(m_listName.height(), m_listLogon.height()) + listRowGap;
}

// A tab in either text would move the logon off its column, and the other breaks would start a new
// line, so such rows go to the two-column form. Returning early leaves `m_listLine` holding older
// text, which is harmless because `m_listRowOnOneLine` is then false.
bool ClassListPainter::setListLine(std::string_view name, std::string_view logon) {
    constexpr std::string_view breaks = "\t\n\r\f\v";
    if (name.find_first_of(breaks) != std::string_view::npos ||
        logon.find_first_of(breaks) != std::string_view::npos)
        return false;
    m_listLineText.assign(name).append(1, '\t').append(logon);
    m_listLine.setText(m_listLineText);
    PangoRectangle tab;
    // The byte index `name.size()` is where the inserted tab stands, so `tab.x` is where the name
    // ends.
    pango_layout_index_to_pos(m_listLine.layout.get(), static_cast<int>(name.size()), &tab);
    int width = 0;
    pango_layout_get_size(m_listLine.layout.get(), &width, nullptr);
    // All three checks must hold. For example, a name that reaches past `listNameWidth` would run
    // into the logon column, and the row falls back to two pieces.
    return pango_layout_get_line_count(m_listLine.layout.get()) == 1 &&
           points(tab.x) <= listNameWidth && points(width) <= listWidth;
}

} // namespace tarvelin::handout
