#pragma once

#include "apply/PasswordApply.h"

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string_view>
#include <vector>

namespace tarvelin {

// The progress of a run: every refusal as a line of its own, and on a terminal one line that
// is redrawn in place (done, failed, rate, time left). Off a terminal nothing but the refusals,
// so that a log holds no control characters.
class ApplyReporter final : public ApplyObserver {
public:
    ApplyReporter(std::ostream& err, const std::vector<ApplyRow>& rows, std::size_t total,
                  bool terminal);

    void answered(std::size_t row, bool accepted, std::string_view message) override;

    // Erases the progress line, so that what follows starts on a clean line.
    void clearLine();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds redrawEvery{100};
    static constexpr std::string_view eraseRest = "\x1b[K";

    void drawProgress();

    std::ostream& m_err;
    const std::vector<ApplyRow>& m_rows;
    std::size_t m_total;
    bool m_terminal;
    Clock::time_point m_start;
    Clock::time_point m_lastDraw{};
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
    bool m_drawn = false;
};

} // namespace tarvelin
