#include "handout/Handout.h"

#include "accounts/Grid.h"
#include "accounts/GridRows.h"
#include "export/ListPath.h"
#include "passwords/DirectoryPolicy.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "text/Encoding.h"
#include "text/Rdn.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <algorithm>
#include <array>
#include <cairo-pdf.h>
#include <cairo.h>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <pango/pangocairo.h>
#include <unordered_map>

namespace tarvelin {
namespace handout {

SlipBox slipBox(int index) {
    const int onPage = index % slipsPerPage;
    const int row = onPage / columns;
    const int column = onPage % columns;
    return {margin + column * slipWidth, margin + headerHeight + row * slipHeight};
}

} // namespace handout

namespace {

using namespace handout;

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

    void setSize(double size) {
        if (size == currentSize)
            return;
        pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
        pango_layout_set_font_description(layout.get(), font.get());
        currentSize = size;
    }
    void setText(std::string_view text) {
        pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    }
    // The width of the text on one line; only asked of a text that its width wraps, so a text
    // that fits is laid out once.
    double naturalWidth() {
        if (!pango_layout_is_wrapped(layout.get()))
            return 0;
        pango_layout_set_width(layout.get(), -1);
        int natural = 0;
        pango_layout_get_size(layout.get(), &natural, nullptr);
        pango_layout_set_width(layout.get(), pangoUnits(width));
        return points(natural);
    }
    double height() const {
        int h = 0;
        pango_layout_get_size(layout.get(), nullptr, &h);
        return points(h);
    }
    // Makes the font smaller in rounds until the text takes no more than `room` in height;
    // gives the scale it ends at.
    double fitInto(double room) {
        double scale = 1;
        setSize(fullSize);
        for (int round = 0; round < shrinkRounds && height() > room; ++round) {
            scale *= shrinkStep;
            setSize(fullSize * scale);
        }
        return scale;
    }
};

constexpr double listRowGap = 4;
constexpr double listRuleWidth = 0.3;
constexpr double listRuleGrey = 0.75;
constexpr double bodyBottom = pageHeight - margin - footerHeight;

class PagePainter {
public:
    PagePainter(cairo_t* cr, const Sink& sink, const HandoutOptions& options)
        : m_cr(cr)
        , m_sink(sink)
        , m_context(pango_cairo_create_context(cr)) {
        // Outlines at their exact size: the fitting measures what is drawn, at any scale.
        const OptionsPtr fontOptions(cairo_font_options_create());
        cairo_font_options_set_hint_metrics(fontOptions.get(), CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(fontOptions.get(), CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(m_context.get(), fontOptions.get());

        m_name = piece("DejaVu Sans Bold", 13, 5, PANGO_WRAP_WORD_CHAR, true);
        m_logonLabel = label(texts::slipLogonLabel, innerWidth);
        m_logon = piece("DejaVu Sans", 11, 5, PANGO_WRAP_CHAR, true);
        m_passwordLabel = label(texts::slipPasswordLabel, innerWidth);
        m_password = piece("DejaVu Sans Mono", 20, 6, PANGO_WRAP_CHAR, false);
        m_password.oneLineFirst = true;
        m_line = piece("DejaVu Sans", 8.5, 0, PANGO_WRAP_WORD_CHAR, false);
        m_line.setText(options.operatorLine);
        for (Piece* alike : {&m_logonLabel, &m_passwordLabel, &m_line})
            alike->alike = true;
        m_hasLine = !options.operatorLine.empty();

        m_heading =
            piece("DejaVu Sans Bold", 11, 0, PANGO_WRAP_WORD_CHAR, true, pageWidth - 2 * margin);
        m_footer = piece("DejaVu Sans", 8, 0, PANGO_WRAP_WORD_CHAR, false, pageWidth - 2 * margin);
        m_footer.setSize(m_footer.fullSize);
        pango_layout_set_alignment(m_footer.layout.get(), PANGO_ALIGN_CENTER);

        m_listHeading = piece("DejaVu Sans Bold", 13, 4, PANGO_WRAP_WORD_CHAR, true, listWidth);
        m_listMustChange = piece("DejaVu Sans", 9, 8, PANGO_WRAP_WORD_CHAR, false, listWidth);
        m_listMustChange.setText(texts::classListMustChangeLine);
        m_listMustChange.setSize(m_listMustChange.fullSize);
        m_listNameLabel = label(texts::classListNameLabel, listNameWidth);
        m_listLogonLabel = label(texts::slipLogonLabel, listLogonWidth);
        m_listName = piece("DejaVu Sans", 10, 0, PANGO_WRAP_WORD_CHAR, true, listNameWidth);
        m_listLogon = piece("DejaVu Sans", 10, 0, PANGO_WRAP_CHAR, true, listLogonWidth);
        m_listLine = piece("DejaVu Sans", 10, 0, PANGO_WRAP_CHAR, true, listWidth);
        m_listLine.setSize(m_listLine.fullSize);
        pango_layout_set_width(m_listLine.layout.get(), -1);
        PangoTabArray* tabs = pango_tab_array_new_with_positions(
            1, FALSE, PANGO_TAB_LEFT, pangoUnits(listLogonLeft - margin));
        pango_layout_set_tabs(m_listLine.layout.get(), tabs);
        pango_tab_array_free(tabs);
    }

    void paintSlip(SlipBox box, std::string_view name, std::string_view logon,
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
            y += (p->alike ? showAlike(*p, x, y) : show(*p, x, y)) + p->gapAfter * textScale;
        }
    }

    // The group's heading in the band above the slips.
    void paintHeading(std::string_view heading) {
        m_heading.setText(heading);
        m_heading.fitInto(headerHeight - slipPadding / 2);
        show(m_heading, margin, margin);
    }

    void paintFooter(int page, int pages, std::string_view date) {
        m_footer.setText(texts::handoutFooter(page, pages, date));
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
        const double top = margin + headerHeight;
        const double bottom = top + rowsUsed * slipHeight;
        for (int row = 0; row <= rowsUsed; ++row) {
            cairo_move_to(m_cr, margin, top + row * slipHeight);
            cairo_line_to(m_cr, pageWidth - margin, top + row * slipHeight);
        }
        for (int column = 0; column <= columns; ++column) {
            cairo_move_to(m_cr, margin + column * slipWidth, top);
            cairo_line_to(m_cr, margin + column * slipWidth, bottom);
        }
        cairo_stroke(m_cr);
        cairo_restore(m_cr);
    }

    // The top of every page of a class list: its heading, the must-change line where it
    // applies, the column labels. Sets the texts and gives the height they take.
    double setListTop(std::string_view heading, bool mustChange) {
        m_listHeading.setText(heading);
        // A heading may take at most a third of the page, so that rows still fit below it.
        m_listHeading.fitInto((bodyBottom - margin) / 3);
        m_listHasMustChange = mustChange;
        return m_listHeading.height() + m_listHeading.gapAfter +
               (mustChange ? m_listMustChange.height() + m_listMustChange.gapAfter : 0) +
               std::max(m_listNameLabel.height(), m_listLogonLabel.height()) + listRowGap;
    }
    double paintListTop() {
        double y = margin;
        y += show(m_listHeading, margin, y) + m_listHeading.gapAfter;
        if (m_listHasMustChange)
            y += show(m_listMustChange, margin, y) + m_listMustChange.gapAfter;
        const double nameLabel = show(m_listNameLabel, margin, y);
        const double logonLabel = show(m_listLogonLabel, listLogonLeft, y);
        return y + std::max(nameLabel, logonLabel) + listRowGap;
    }

    // Sets one row of a class list, its font made smaller until it takes no more than `room`;
    // gives the height it takes, its gap below included.
    double setListRow(std::string_view name, std::string_view logon, double room) {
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
    // Draws the row set last at `y`; the rule below it comes with the page's others.
    void paintListRow(double y) {
        if (m_listRowOnOneLine) {
            show(m_listLine, margin, y);
        } else {
            show(m_listName, margin, y);
            show(m_listLogon, listLogonLeft, y);
        }
        m_rules.push_back(y + listRowHeight() - listRowGap / 2);
    }
    // The rules under the page's rows, as one path.
    void paintListRules() {
        cairo_save(m_cr);
        cairo_new_path(m_cr);
        cairo_set_source_rgb(m_cr, listRuleGrey, listRuleGrey, listRuleGrey);
        cairo_set_line_width(m_cr, listRuleWidth);
        for (const double rule : m_rules) {
            cairo_move_to(m_cr, margin, rule);
            cairo_line_to(m_cr, pageWidth - margin, rule);
        }
        cairo_stroke(m_cr);
        cairo_restore(m_cr);
        m_rules.clear();
    }

private:
    Piece piece(const char* font, double size, double gapAfter, PangoWrapMode wrap,
                bool plainLetters, double width = innerWidth) {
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
    Piece label(std::string_view text, double width) {
        Piece p = piece("DejaVu Sans", 7.5, 1, PANGO_WRAP_WORD_CHAR, false, width);
        p.grey = labelGrey;
        p.setText(text);
        p.setSize(p.fullSize);
        return p;
    }

    // Draws `p` with its top left corner at (x, y); gives its height.
    double show(const Piece& p, double x, double y) {
        cairo_set_source_rgb(m_cr, p.grey, p.grey, p.grey);
        cairo_move_to(m_cr, x, y);
        pango_cairo_show_layout(m_cr, p.layout.get());
        return p.height();
    }
    // The same for a piece that every slip carries alike: at its full size as the one drawing
    // of it, at any other size (a slip that had to shrink) as itself.
    double showAlike(Piece& p, double x, double y) {
        if (p.currentSize != p.fullSize)
            return show(p, x, y);
        if (!p.drawnOnce) {
            // Room around the layout's box for glyphs that reach beyond it.
            constexpr double room = 4;
            const cairo_rectangle_t extents{-room, -room, p.width + 2 * room,
                                            p.height() + 2 * room};
            p.drawnOnce.reset(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
            const CairoPtr once(cairo_create(p.drawnOnce.get()));
            cairo_t* page = m_cr;
            m_cr = once.get();
            show(p, 0, 0);
            m_cr = page;
            throwIfFailed(cairo_status(once.get()), m_sink);
        }
        cairo_set_source_surface(m_cr, p.drawnOnce.get(), x, y);
        cairo_paint(m_cr);
        return p.height();
    }

    double listRowHeight() const {
        if (m_listRowOnOneLine)
            return m_listLine.height() + listRowGap;
        return std::max(m_listName.height(), m_listLogon.height()) + listRowGap;
    }
    // Nearly every row is a short name and logon, which one layout holds at full size: the
    // name, a tab to the logon's column, the logon. True when the row is such a one: the name
    // ends within its column and the logon within the page, one line in all.
    bool setListLine(std::string_view name, std::string_view logon) {
        constexpr std::string_view breaks = "\t\n\r\f\v";
        if (name.find_first_of(breaks) != std::string_view::npos ||
            logon.find_first_of(breaks) != std::string_view::npos)
            return false;
        m_listLineText.assign(name).append(1, '\t').append(logon);
        m_listLine.setText(m_listLineText);
        PangoRectangle tab;
        pango_layout_index_to_pos(m_listLine.layout.get(), static_cast<int>(name.size()), &tab);
        int width = 0;
        pango_layout_get_size(m_listLine.layout.get(), &width, nullptr);
        return pango_layout_get_line_count(m_listLine.layout.get()) == 1 &&
               points(tab.x) <= listNameWidth && points(width) <= listWidth;
    }

    std::array<Piece*, 6> allSlipPieces() {
        return {&m_name, &m_logonLabel, &m_logon, &m_passwordLabel, &m_password, &m_line};
    }
    // The pieces a slip shows, top to bottom.
    std::vector<Piece*> slipPieces() {
        const auto all = allSlipPieces();
        return std::vector<Piece*>(all.begin(), all.end() - (m_hasLine ? 0 : 1));
    }

    // Sets every piece's font for its scale and gives the height the slip's text then takes.
    double layOut(double textScale, double passwordScale) {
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

    cairo_t* m_cr;
    const Sink& m_sink;
    ContextPtr m_context;
    Piece m_name;
    Piece m_logonLabel;
    Piece m_logon;
    Piece m_passwordLabel;
    Piece m_password;
    Piece m_line;
    Piece m_heading;
    Piece m_footer;
    Piece m_listHeading;
    Piece m_listMustChange;
    Piece m_listNameLabel;
    Piece m_listLogonLabel;
    Piece m_listName;
    Piece m_listLogon;
    Piece m_listLine;
    std::string m_listLineText;
    bool m_listRowOnOneLine = false;
    bool m_hasLine = false;
    bool m_listHasMustChange = false;
    std::vector<double> m_rules;
};

// One account of a group: its row in the table and what its slip shows.
struct Slip {
    std::size_t row;
    std::string name;
    std::string logon;
};

// The accounts of one container.
struct Group {
    std::string heading;
    std::string container; // as the group's first account in the table spells it
    std::vector<Slip> slips;
};

// The groups of the table's accounts in the order writeHandout states.
std::vector<Group> groupsOf(const GridRows& table, const Collation& collation) {
    std::vector<Group> groups;
    // The container's DN folded, as the directory compares A-Z without regard to case.
    std::unordered_map<std::string, std::size_t> byContainer;
    for (std::size_t row = 0; row < table.size(); ++row) {
        const std::string_view dnCell = table.cell(row, Grid::dnColumn);
        const std::string_view container = parentDn(scriptDnText(dnCell));
        const auto [at, added] =
            byContainer.try_emplace(textrules::asciiLower(container), groups.size());
        if (added)
            groups.push_back({container.empty() ? std::string(texts::handoutNoContainer)
                                                : handoutName(container),
                              std::string(container),
                              {}});
        groups[at->second].slips.push_back(
            {row, handoutName(dnCell), encoding::displayText(table.cell(row, Grid::logonColumn))});
    }
    const auto ordered = [&](std::string_view a1, std::string_view b1, std::string_view a2,
                             std::string_view b2) {
        if (collation.less(a1, b1))
            return true;
        return !collation.less(b1, a1) && collation.less(a2, b2);
    };
    for (Group& group : groups)
        std::stable_sort(group.slips.begin(), group.slips.end(), [&](const Slip& a, const Slip& b) {
            return ordered(a.name, b.name, a.logon, b.logon);
        });
    std::sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        if (a.container.empty() != b.container.empty())
            return b.container.empty();
        return ordered(a.heading, b.heading, a.container, b.container);
    });
    return groups;
}

// Draws the pages of one group: its slips, then its class list.
class GroupPages {
public:
    GroupPages(PagePainter& painter, cairo_t* cr, const Sink& sink, const GridRows& table,
               const HandoutOptions& options)
        : m_painter(painter)
        , m_cr(cr)
        , m_sink(sink)
        , m_table(table)
        , m_options(options) {}

    void paint(const Group& group) {
        const int slips = static_cast<int>(group.slips.size());
        const int slipPages = (slips + slipsPerPage - 1) / slipsPerPage;
        // The class list's pages number every page of the group from its first slip page on,
        // so its rows are laid out once to count them and again to draw them (drawing them
        // into recordings to replay after the slips costs cairo more than the second layout).
        std::vector<std::size_t> listStarts;
        double room = 0;
        if (m_options.classLists) {
            const double top = m_painter.setListTop(
                texts::classListHeading(group.heading, group.slips.size()), m_options.mustChange);
            room = bodyBottom - margin - top;
            listStarts = paginateList(group, room);
        }
        m_pages = slipPages + static_cast<int>(listStarts.size());
        m_page = 0;

        const std::string heading = texts::handoutGroupHeading(group.heading, group.slips.size());
        for (int first = 0; first < slips; first += slipsPerPage) {
            const int onPage = std::min(slipsPerPage, slips - first);
            m_painter.paintHeading(heading);
            m_painter.paintCutLines(onPage);
            for (int i = first; i < first + onPage; ++i) {
                const Slip& slip = group.slips[static_cast<std::size_t>(i)];
                m_password = encoding::displayText(m_table.cell(slip.row, Grid::passwordColumn));
                m_painter.paintSlip(slipBox(i), slip.name, slip.logon, m_password);
            }
            endPage();
        }
        listStarts.push_back(group.slips.size());
        for (std::size_t page = 0; page + 1 < listStarts.size(); ++page) {
            double y = m_painter.paintListTop();
            for (std::size_t i = listStarts[page]; i < listStarts[page + 1]; ++i) {
                const double height =
                    m_painter.setListRow(group.slips[i].name, group.slips[i].logon, room);
                m_painter.paintListRow(y);
                y += height;
            }
            m_painter.paintListRules();
            endPage();
        }
    }

    // The page with no slips that an empty table gives, so that the file is a document a
    // viewer opens.
    void paintEmpty() {
        m_pages = 1;
        m_page = 0;
        endPage();
    }

private:
    // Where each page of the group's class list starts. Every page holds at least one row,
    // which is made smaller until it fits.
    std::vector<std::size_t> paginateList(const Group& group, double room) {
        std::vector<std::size_t> starts;
        double used = room;
        for (std::size_t i = 0; i < group.slips.size(); ++i) {
            const double height =
                m_painter.setListRow(group.slips[i].name, group.slips[i].logon, room);
            if (used + height > room) {
                starts.push_back(i);
                used = 0;
            }
            used += height;
        }
        return starts;
    }

    void endPage() {
        m_painter.paintFooter(++m_page, m_pages, m_options.date);
        cairo_show_page(m_cr);
        throwIfFailed(cairo_status(m_cr), m_sink);
    }

    PagePainter& m_painter;
    cairo_t* m_cr;
    const Sink& m_sink;
    const GridRows& m_table;
    const HandoutOptions& m_options;
    std::string m_password;
    int m_pages = 0;
    int m_page = 0;
};

} // namespace

std::string handoutName(std::string_view dnCell) {
    return encoding::displayText(DirectoryPolicy::firstRdnValue(dnCell));
}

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

void writeHandout(const GridRows& table, OutputFile& out, const HandoutOptions& options) {
    Sink sink{out, nullptr};
    const SurfacePtr surface(
        cairo_pdf_surface_create_for_stream(writeToSink, &sink, pageWidth, pageHeight));
    throwIfFailed(cairo_surface_status(surface.get()), sink);
    const CairoPtr cr(cairo_create(surface.get()));
    throwIfFailed(cairo_status(cr.get()), sink);
    {
        const std::vector<Group> groups = groupsOf(table, options.collation);
        PagePainter painter(cr.get(), sink, options);
        GroupPages pages(painter, cr.get(), sink, table, options);
        for (const Group& group : groups)
            pages.paint(group);
        if (groups.empty())
            pages.paintEmpty();
    }
    cairo_surface_finish(surface.get());
    throwIfFailed(cairo_surface_status(surface.get()), sink);
    out.close();
}

std::vector<std::string> protectedHandoutPaths(const std::string& accountFile,
                                               const std::string& exceptionsFile,
                                               const std::string& scriptFile) {
    return {accountFile, exceptionsFile, scriptFile, listPathFor(scriptFile)};
}

void refuseProtectedHandoutPath(FileSystem& files, const std::string& path,
                                const std::vector<std::string>& protectedPaths) {
    for (const std::string& kept : protectedPaths) {
        if (wouldReplace(files, path, kept))
            throw Failure(FailureCode::HandoutProtected, texts::handoutIsProtected(path));
    }
}

bool writeHandoutFile(FileSystem& files, const std::string& path, const GridRows& table,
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
