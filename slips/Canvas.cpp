#include "slips/Canvas.h"

#include "handout/HandoutTexts.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"

#include <new>

namespace tarvelin::handout {

namespace {

// Logon names are typed in letter by letter: no ligature may join two of them into one glyph
// (in the PDF's text they would also read back as one character).
constexpr const char* noLigatures = "-liga, -clig, -dlig, -hlig";

double draw(cairo_t* cr, const Piece& p, double x, double y) {
    cairo_set_source_rgb(cr, p.grey, p.grey, p.grey);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, p.layout.get());
    return p.height();
}

} // namespace

cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned int length) {
    auto* sink = static_cast<Sink*>(closure);
    if (sink->failure)
        return CAIRO_STATUS_WRITE_ERROR;
    try {
        sink->out.write(std::string_view(reinterpret_cast<const char*>(data), length));
        return CAIRO_STATUS_SUCCESS;
    } catch (...) {
        sink->failure = std::current_exception();
        return CAIRO_STATUS_WRITE_ERROR;
    }
}

void throwIfFailed(cairo_status_t status, const Sink& sink) {
    if (sink.failure)
        std::rethrow_exception(sink.failure);
    if (status == CAIRO_STATUS_NO_MEMORY)
        throw std::bad_alloc();
    if (status != CAIRO_STATUS_SUCCESS)
        throw Failure(FailureCode::HandoutDraw,
                      texts::handoutNotDrawn(cairo_status_to_string(status)));
}

Canvas::Canvas(cairo_t* cr, const Sink& sink)
    : m_cr(cr)
    , m_sink(sink)
    , m_context(pango_cairo_create_context(cr)) {
    // Outlines at their exact size: the fitting measures what is drawn, at any scale.
    const OptionsPtr fontOptions(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(fontOptions.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fontOptions.get(), CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(m_context.get(), fontOptions.get());
}

Piece Canvas::piece(const char* font, double size, double gapAfter, PangoWrapMode wrap,
                    bool plainLetters, double width) {
    Piece p;
    p.layout.reset(pango_layout_new(m_context.get()));
    p.font.reset(pango_font_description_from_string(font));
    if (!p.layout || !p.font)
        throw std::bad_alloc();
    p.fullSize = size;
    p.gapAfter = gapAfter;
    p.width = width;
    pango_layout_set_width(p.layout.get(), pangoUnits(width));
    pango_layout_set_wrap(p.layout.get(), wrap);
    // A line broken inside a word gets no hyphen: on a password or a logon name it would
    // read as one more character to type.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    if (plainLetters)
        pango_attr_list_insert(attributes, pango_attr_font_features_new(noLigatures));
    pango_layout_set_attributes(p.layout.get(), attributes);
    pango_attr_list_unref(attributes);
    return p;
}

Piece Canvas::label(std::string_view text, double width) {
    Piece p = piece("DejaVu Sans", 7.5, 1, PANGO_WRAP_WORD_CHAR, false, width);
    p.grey = labelGrey;
    p.setText(text);
    p.setSize(p.fullSize);
    return p;
}

double Canvas::show(const Piece& p, double x, double y) {
    return draw(m_cr, p, x, y);
}

double Canvas::showAlike(Piece& p, double x, double y) {
    if (p.currentSize != p.fullSize)
        return show(p, x, y);
    if (!p.drawnOnce) {
        // Room around the layout's box for glyphs that reach beyond it.
        constexpr double room = 4;
        const cairo_rectangle_t extents{-room, -room, p.width + 2 * room, p.height() + 2 * room};
        p.drawnOnce.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
        const CairoPtr once(cairo_create(p.drawnOnce.get()));
        draw(once.get(), p, 0, 0);
        throwIfFailed(cairo_status(once.get()), m_sink);
    }
    cairo_set_source_surface(m_cr, p.drawnOnce.get(), x, y);
    cairo_paint(m_cr);
    return p.height();
}

} // namespace tarvelin::handout
