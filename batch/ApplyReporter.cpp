/*
 * Counts a run's answers and reports them on err. answered tallies each one and prints a refusal
 * on its own line after erasing any progress line. On a terminal it also redraws the progress
 * line, at most once per redrawEvery.
 */
#include "batch/ApplyReporter.h"

#include "apply/ApplyTexts.h"
#include "batch/BatchTexts.h"
#include "messages/SharedTexts.h"

#include <ostream>

namespace tarvelin {

ApplyReporter::ApplyReporter(std::ostream& err, const std::vector<ApplyRow>& rows,
                             std::size_t total, bool terminal)
    : m_err(err)
    , m_rows(rows)
    , m_total(total)
    , m_terminal(terminal)
    , m_start(Clock::now()) {}

void ApplyReporter::answered(std::size_t row, bool accepted, std::string_view message) {
    ++m_done;
    if (!accepted) {
        ++m_failed;
        clearLine();
        m_err << texts::applyAccountFailed(m_rows[row].logon, m_rows[row].dn, message) << '\n';
        // Resets the throttle, so drawProgress measures from the clock's epoch rather than from
        // the draw just erased.
        m_lastDraw = {};
    }
    if (m_terminal)
        drawProgress();
}

void ApplyReporter::drawProgress() {
    const Clock::time_point now = Clock::now();
    // The last answer is drawn even inside the interval, so the final count always shows.
    if (now - m_lastDraw < redrawEvery && m_done != m_total)
        return;
    m_lastDraw = now;
    m_err << '\r' << texts::applyProgress(m_done, m_total, m_failed, now - m_start) << eraseRest
          << std::flush;
    m_drawn = true;
}

void ApplyReporter::clearLine() {
    if (m_drawn)
        m_err << '\r' << eraseRest;
    m_drawn = false;
}

} // namespace tarvelin
