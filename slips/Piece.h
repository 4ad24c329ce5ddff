#pragma once

#include "handout/Handout.h"
#include "slips/CairoHandles.h"

#include <string_view>

namespace tarvelin::handout {

// The room for a slip's text, inside its padding.
inline constexpr double innerWidth = slipWidth - 2 * slipPadding;
inline constexpr double innerHeight = slipHeight - 2 * slipPadding;
// Each round of fitting a text that is too full makes its font this much smaller. Rounds are
// bounded; at the last scale even names of many kilobytes fit.
inline constexpr double shrinkStep = 0.9;
inline constexpr int shrinkRounds = 60;
inline constexpr double labelGrey = 0.4;
inline constexpr double textGrey = 0;
// Where a page's body ends, above its footer.
inline constexpr double bodyBottom = pageHeight - margin - footerHeight;

double points(int pangoUnits);
int pangoUnits(double pts);

// One piece of text on a page: its own layout, its font at full size, the gap below it.
struct Piece {
    LayoutPtr layout;
    FontPtr font;
    double fullSize = 0;
    double gapAfter = 0;
    double width = innerWidth;
    double grey = textGrey;
    // Shrinks to stay on one line before it wraps (the password).
    bool oneLineFirst = false;
    double currentSize = 0;
    // A text that every slip carries alike, drawn once at its full size: the PDF holds it once
    // and each slip refers to it, instead of every slip holding its glyphs again.
    bool alike = false;
    SurfacePtr drawnOnce;

    void setSize(double size);
    void setText(std::string_view text);
    // The width of the text on one line; only asked of a text that its width wraps, so a text
    // that fits is laid out once.
    double naturalWidth();
    double height() const;
    // Makes the font smaller in rounds until the text takes no more than `room` in height;
    // gives the scale it ends at.
    double fitInto(double room);
};

} // namespace tarvelin::handout
