#include "handout/Handout.h"

#include "accounts/Grid.h"
#include "export/ListPath.h"
#include "passwords/DirectoryPolicy.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "text/Encoding.h"

#include <array>
#include <cairo-pdf.h>
#include <cairo.h>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <pango/pangocairo.h>

namespace tarvelin {
namespace handout {

SlipBox slipBox(int index) {
    const int onPage = index % slipsPerPage;
    const int row = onPage / columns;
    const int column = onPage % columns;
    return {margin + column * slipWidth, margin + row * slipHeight};
}

} // namespace handout

namespace {

using namespace handout;

constexpr int firstDataRow = 1;

constexpr double innerWidth = slipWidth - 2 * slipPadding;
constexpr double innerHeight = slipHeight - 2 * slipPadding;
// A password is first made smaller to stay on one line, down to this part of its size; below
// that it wraps instead, since very small characters are misread when typed in.
constexpr double smallestOneLinePassword = 0.5;
// Each round of fitting a slip that is too full makes the fonts this much smaller: those of the
// name, logon and lines first, down to the given part of their size, and only then the
// password's too, which is what the reader must type without error. Rounds are bounded; at the
// last scale even names of many kilobytes fit.
constexpr double shrinkStep = 0.9;
constexpr double smallestTextBeforePassword = 0.5;
constexpr int shrinkRounds = 60;
// The measured width of a shrunk one-line password is met with a little room to spare, so that
// rounding never breaks off its last character.
constexpr double oneLineRoom = 0.98;
constexpr std::array<double, 2> cutDash = {4, 3};
constexpr double cutLineWidth = 0.5;
constexpr double cutGrey = 0.55;
constexpr double labelGrey = 0.4;
constexpr double textGrey = 0;
// Logon names are typed in letter by letter: no ligature may join two of them into one glyph
// (in the PDF's text they would also read back as one character).
constexpr const char* noLigatures = "-liga, -clig, -dlig, -hlig";

template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
void unrefObject(PangoLayout* layout) {
    g_object_unref(layout);
}
void unrefContext(PangoContext* context) {
    g_object_unref(context);
}
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using ContextPtr = std::unique_ptr<PangoContext, Deleter<PangoContext, unrefContext>>;
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<PangoLayout, unrefObject>>;
using FontPtr = std::unique_ptr<PangoFontDescription,
                                Deleter<PangoFontDescription, pango_font_description_free>>;
using OptionsPtr = std::unique_ptr<cairo_font_options_t,
                                   Deleter<cairo_font_options_t, cairo_font_options_destroy>>;

// Where cairo's writes go: into the OutputFile, whose failure cannot pass through cairo's C
// frames and so waits here until the drawing has returned.
struct Sink {
    OutputFile& out;
    std::exception_ptr failure;
};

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

double points(int pangoUnits) {
    return static_cast<double>(pangoUnits) / PANGO_SCALE;
}

int pangoUnits(double pts) {
    return static_cast<int>(pts * PANGO_SCALE);
}

// One piece of text on a slip: its own layout, its font at full size, the gap below it.
struct Piece {
    LayoutPtr layout;
    FontPtr font;
    double fullSize = 0;
    double gapAfter = 0;
    double grey = textGrey;
    // Shrinks to stay on one line before it wraps (the password).
    bool oneLineFirst = false;
    double currentSize = 0;

    void setSize(double size) {
        if (size == currentSize)
            return;
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font.get());
        currentSize = size;
    }
    double naturalWidth() {
        pango_layout_set_width(layout.get(), -1);
        int width = 0;
        pango_layout_get_size(layout.get(), &width, nullptr);
        pango_layout_set_width(layout.get(), pangoUnits(innerWidth));
        return points(width);
    }
    double height() const {
        int h = 0;
        pango_layout_get_size(layout.get(), nullptr, &h);
        return points(h);
    }
};

class SlipPainter {
public:
    SlipPainter(cairo_t* cr, const HandoutOptions& options)
        : m_cr(cr)
        , m_context(pango_cairo_create_context(cr)) {
        // Outlines at their exact size: the fitting measures what is drawn, at any scale.
        const OptionsPtr fontOptions(cairo_font_options_create());
        cairo_font_options_set_hint_metrics(fontOptions.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fontOptions.get(), CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_context.get(), fontOptions.get());

        m_name = piece("DejaVu Sans Bold", 13, 5, PANGO_WRAP_WORD_CHAR, true);
        m_logonLabel = piece("DejaVu Sans", 7.5, 1, PANGO_WRAP_WORD_CHAR, false);
        m_logonLabel.grey = labelGrey;
        setText(m_logonLabel, texts::slipLogonLabel);
        m_logon = piece("DejaVu Sans", 11, 5, PANGO_WRAP_CHAR, true);
        m_passwordLabel = piece("DejaVu Sans", 7.5, 1, PANGO_WRAP_WORD_CHAR, false);
        m_passwordLabel.grey = labelGrey;
        setText(m_passwordLabel, texts::slipPasswordLabel);
        m_password = piece("DejaVu Sans Mono", 20, 6, PANGO_WRAP_CHAR, false);
        m_password.oneLineFirst = true;
        m_line = piece("DejaVu Sans", 8.5, 0, PANGO_WRAP_WORD_CHAR, false);
        setText(m_line, options.operatorLine);
        m_hasLine = !options.operatorLine.empty();

        m_footer = piece("DejaVu Sans", 8, 0, PANGO_WRAP_WORD_CHAR, false);
        m_footer.setSize(m_footer.fullSize);
        pango_layout_set_width(m_footer.layout.get(), pangoUnits(pageWidth - 2 * margin));
        pango_layout_set_alignment(m_footer.layout.get(), PANGO_ALIGN_CENTER);
    }

    void paintSlip(SlipBox box, std::string_view name, std::string_view logon,
                   std::string_view password) {
        setText(m_name, name);
        setText(m_logon, logon);
        setText(m_password, password);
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
        for (Piece* p : pieces()) {
            cairo_set_source_rgb(m_cr, p->grey, p->grey, p->grey);
            cairo_move_to(m_cr, box.left + slipPadding, y);
            pango_cairo_show_layout(m_cr, p->layout.get());
            y += p->height() + p->gapAfter * textScale;
        }
    }

    void paintFooter(int page, int pages, std::string_view date) {
        setText(m_footer, texts::handoutFooter(page, pages, date));
        cairo_set_source_rgb(m_cr, labelGrey, labelGrey, labelGrey);
        cairo_move_to(m_cr, margin, pageHeight - margin - m_footer.height());
        pango_cairo_show_layout(m_cr, m_footer.layout.get());
    }

    // The dashed lines to cut along, around the rows of slips that the page holds.
    void paintCutLines(int slipsOnPage) {
        const int rowsUsed = (slipsOnPage + columns - 1) / columns;
        cairo_save(m_cr);
        cairo_set_source_rgb(m_cr, cutGrey, cutGrey, cutGrey);
        cairo_set_line_width(m_cr, cutLineWidth);
        cairo_set_dash(m_cr, cutDash.data(), static_cast<int>(cutDash.size()), 0);
        const double bottom = margin + rowsUsed * slipHeight;
        for (int row = 0; row <= rowsUsed; ++row) {
            cairo_move_to(m_cr, margin, margin + row * slipHeight);
            cairo_line_to(m_cr, pageWidth - margin, margin + row * slipHeight);
        }
        for (int column = 0; column <= columns; ++column) {
            cairo_move_to(m_cr, margin + column * slipWidth, margin);
            cairo_line_to(m_cr, margin + column * slipWidth, bottom);
        }
        cairo_stroke(m_cr);
        cairo_restore(m_cr);
    }

private:
    Piece piece(const char* font, double size, double gapAfter, PangoWrapMode wrap,
                bool plainLetters) {
        Piece p;
        p.layout.reset(pango_layout_new(m_context.get()));
        p.font.reset(pango_font_description_from_string(font));
        if (!p.layout || !p.font)
            throw std::bad_alloc();
        p.fullSize = size;
        p.gapAfter = gapAfter;
        pango_layout_set_width(p.layout.get(), pangoUnits(innerWidth));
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

    static void setText(Piece& p, std::string_view text) {
        pango_layout_set_text(p.layout.get(), text.data(), static_cast<int>(text.size()));
    }

    std::array<Piece*, 6> allPieces() {
        return {&m_name, &m_logonLabel, &m_logon, &m_passwordLabel, &m_password, &m_line};
    }
    // The pieces a slip shows, top to bottom.
    std::vector<Piece*> pieces() {
        const auto all = allPieces();
        return std::vector<Piece*>(all.begin(), all.end() - (m_hasLine ? 0 : 1));
    }

    // Sets every piece's font for its scale and gives the height the slip's text then takes.
    double layOut(double textScale, double passwordScale) {
        double total = 0;
        for (Piece* p : pieces()) {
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

    cairo_t* m_cr;
    ContextPtr m_context;
    Piece m_name;
    Piece m_logonLabel;
    Piece m_logon;
    Piece m_passwordLabel;
    Piece m_password;
    Piece m_line;
    Piece m_footer;
    bool m_hasLine = false;
};

} // namespace

std::string defaultOperatorLine(bool mustChange) {
    return mustChange ? std::string(texts::slipMustChangeLine) : std::string();
}

std::string handoutDate(std::time_t when) {
    std::tm local{};
    if (!localtime_r(&when, &local))
        return {};
    std::array<char, 16> text{};
    const std::size_t n = std::strftime(text.data(), text.size(), "%d.%m.%Y", &local);
    return std::string(text.data(), n);
}

std::string handoutPathFor(std::string_view scriptPath) {
    constexpr std::string_view listExtension = ".txt";
    constexpr std::string_view handoutExtension = ".pdf";
    std::string path = listPathFor(scriptPath);
    path.resize(path.size() - listExtension.size());
    path.append(handoutExtension);
    return path;
}

void writeHandout(const Grid& table, OutputFile& out, const HandoutOptions& options) {
    Sink sink{out, nullptr};
    const SurfacePtr surface(
        cairo_pdf_surface_create_for_stream(writeToSink, &sink, pageWidth, pageHeight));
    throwIfFailed(cairo_surface_status(surface.get()), sink);
    const CairoPtr cr(cairo_create(surface.get()));
    throwIfFailed(cairo_status(cr.get()), sink);
    {
        SlipPainter painter(cr.get(), options);
        const int slips = std::max(0, table.rowCount() - firstDataRow);
        // An empty table still gives one page, so that the file is a document a viewer opens.
        const int pages = std::max(1, (slips + slipsPerPage - 1) / slipsPerPage);
        std::string name;
        std::string logon;
        std::string password;
        for (int page = 0; page < pages; ++page) {
            const int first = page * slipsPerPage;
            const int onPage = std::min(slipsPerPage, slips - first);
            painter.paintCutLines(onPage);
            for (int i = first; i < first + onPage; ++i) {
                const int row = firstDataRow + i;
                name = encoding::displayText(
                    DirectoryPolicy::firstRdnValue(table.cell(Grid::dnColumn, row)));
                logon = encoding::displayText(table.cell(Grid::logonColumn, row));
                password = encoding::displayText(table.cell(Grid::passwordColumn, row));
                painter.paintSlip(slipBox(i), name, logon, password);
            }
            painter.paintFooter(page + 1, pages, options.date);
            cairo_show_page(cr.get());
            throwIfFailed(cairo_status(cr.get()), sink);
        }
    }
    cairo_surface_finish(surface.get());
    throwIfFailed(cairo_surface_status(surface.get()), sink);
    out.close();
}

void refuseProtectedHandoutPath(FileSystem& files, const std::string& path,
                                const std::vector<std::string>& protectedPaths) {
    for (const std::string& kept : protectedPaths) {
        if (wouldReplace(files, path, kept))
            throw Failure(FailureCode::HandoutProtected, texts::handoutIsProtected(path));
    }
}

bool writeHandoutFile(FileSystem& files, const std::string& path, const Grid& table,
                      const HandoutOptions& options, const std::vector<std::string>& protectedPaths,
                      ExistingOutput existing) {
    refuseProtectedHandoutPath(files, path, protectedPaths);
    if (files.isLink(path))
        throw Failure(FailureCode::OutputIsLink, texts::outputIsLink(path));
    if (existing != ExistingOutput::Replace && files.identify(path).has_value()) {
        if (existing == ExistingOutput::Refuse)
            throw Failure(FailureCode::HandoutProtected, texts::handoutExistsRefused(path));
        return false;
    }
    // As script and list: a new private file that takes the path only once it is complete.
    const std::unique_ptr<StagedOutputs> staged = files.stageOutputs({path});
    writeHandout(table, staged->file(0), options);
    staged->commit();
    return true;
}

} // namespace tarvelin
