/*
 * Converts between points and Pango units, and implements a Piece's sizing, text setting and
 * measuring. Size changes are cached in `currentSize`, so repeated fitting rounds that ask for an
 * unchanged size skip the relayout.
 */
#include "slips/Piece.h"

namespace tarvelin::handout {

double points(int pangoUnits) {
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

// The cast truncates toward zero, so a fraction of a Pango unit is dropped.
int pangoUnits(double pts) {
    return static_cast<int>(pts * PANGO_SCALE);
}

void Piece::setSize(double size) {
    // Exact comparison is enough here, because the same scales are computed the same way in every
    // round.
    if (size == currentSize)
        return;
    pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    currentSize = size;
}

void Piece::setText(std::string_view text) {
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
}

// Returns 0 for a text that does not wrap, which callers comparing with a width take as fitting.
// Otherwise it lays the text out unwrapped to measure it, then restores the wrap width from
// `width`.
double Piece::naturalWidth() {
    if (!pango_layout_is_wrapped(layout.get()))
        return 0;
    pango_layout_set_width(layout.get(), -1);
    int natural = 0;
    pango_layout_get_size(layout.get(), &natural, nullptr);
    pango_layout_set_width(layout.get(), pangoUnits(width));
    return points(natural);
}

double Piece::height() const {
    int h = 0;
    pango_layout_get_size(layout.get(), nullptr, &h);
    return points(h);
}

// Starts again from `fullSize`, so an earlier shrink does not carry over. For example, the scale
// goes 1, 0.9, 0.81, and so on, checking height after each step.
double Piece::fitInto(double room) {
    double scale = 1;
    setSize(fullSize);
    for (int round = 0; round < shrinkRounds && height() > room; ++round) {
        scale *= shrinkStep;
        setSize(fullSize * scale);
    }
    return scale;
}

} // namespace tarvelin::handout
