#pragma once

#include "slips/CairoHandles.h"
#include "slips/Piece.h"

#include <exception>
#include <string_view>

namespace tarvelin {

class OutputFile;

namespace handout {

// Where cairo's writes go: into the OutputFile, whose failure cannot pass through cairo's C
// frames and so waits here until the drawing has returned.
struct Sink {
    OutputFile& out;
    std::exception_ptr failure;
};

// cairo's write function for the PDF's stream; `closure` is the Sink.
cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length);
// Throws the sink's failure when there is one, else std::bad_alloc or a Failure of code
// HandoutDraw when `status` is not success.
void throwIfFailed(cairo_status_t status, const Sink& sink);

// The drawing of one handout: makes the pieces of text, all on one Pango context, and draws
// them on the page that cairo is at.
class Canvas {
public:
    Canvas(cairo_t* cr, const Sink& sink);

    Piece piece(const char* font, double size, double gapAfter, PangoWrapMode wrap,
                bool plainLetters, double width = innerWidth);
    // A grey caption at its full size.
    Piece label(std::string_view text, double width);

    // Draws `p` with its top left corner at (x, y); gives its height.
    double show(const Piece& p, double x, double y);
    // The same for a piece that every slip carries alike: at its full size as the one drawing
    // of it, at any other size (a slip that had to shrink) as itself.
    double showAlike(Piece& p, double x, double y);

    cairo_t* cr() const { return m_cr; }

private:
    cairo_t* m_cr;
    const Sink& m_sink;
    ContextPtr m_context;
};

} // namespace handout
} // namespace tarvelin
