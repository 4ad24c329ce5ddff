#include "handout/SlipsModule.h"

#include "accounts/GridRows.h"
#include "handout/Handout.h"
#include "handout/HandoutTexts.h"
#include "platform/FileSystem.h"
#include "slips/CairoHandles.h"
#include "slips/Canvas.h"
#include "slips/PagePainter.h"
#include "slips/Piece.h"
#include "text/Encoding.h"
#include "text/Rdn.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cairo-pdf.h>
#include <cairo.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvelin {
namespace {

using namespace handout;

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
        const std::string_view dnCell = table.cell(row, GridRows::dnColumn);
        const std::string_view container = parentDn(scriptDnText(dnCell));
        const auto [at, added] =
            byContainer.try_emplace(textrules::asciiLower(container), groups.size());
        if (added)
            groups.push_back({container.empty() ? std::string(texts::handoutNoContainer)
                                                : handoutName(container),
                              std::string(container),
                              {}});
        groups[at->second].slips.push_back(
            {row, handoutName(dnCell), encoding::displayText(table.cell(row, GridRows::logonColumn))});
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
                m_password = encoding::displayText(m_table.cell(slip.row, GridRows::passwordColumn));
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

// The drawing writeHandout (handout/Handout.h) promises.
void drawHandout(const GridRows& table, OutputFile& out, const HandoutOptions& options) {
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

constexpr handout::SlipsModule table{handout::SlipsModule::currentVersion, drawHandout};

} // namespace
} // namespace tarvelin

extern "C" [[gnu::visibility("default")]] const void* tarvelin_slips_module() {
    return &tarvelin::table;
}
