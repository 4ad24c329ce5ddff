// The one progress line of a run, as the window's progress dialog and the terminal show it:
// the rate with a German decimal comma (the tests run in the C locale, whose printf would give
// a point), the time left once there is a rate.

#include "apply/ApplyTexts.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace {

using std::chrono::duration;

struct ProgressCase {
    const char* name;
    std::size_t done;
    std::size_t total;
    std::size_t failed;
    double seconds;
    const char* expected;
};

class ApplyProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ApplyProgressLine, SaysRateAndTimeLeftInGerman) {
    const ProgressCase& c = GetParam();
    EXPECT_EQ(
        tarvelin::texts::applyProgress(c.done, c.total, c.failed, duration<double>(c.seconds)),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ApplyProgressLine,
    ::testing::Values(
        // 87 answers in 10 s: 8,7/s, 913 left at that rate take 104.9 s.
        ProgressCase{"comma", 87, 1000, 2, 10.0,
                     "87 von 1000, 2 fehlgeschlagen, 8,7/s, noch 1:45 min"},
        // Nothing answered yet: no rate, so no time left either.
        ProgressCase{"start", 0, 40, 0, 0.0, "0 von 40, 0 fehlgeschlagen, 0,0/s"},
        ProgressCase{"noneYet", 0, 40, 0, 3.0, "0 von 40, 0 fehlgeschlagen, 0,0/s"},
        // The tenths round; a whole rate still shows its ",0".
        ProgressCase{"roundsUp", 1, 3, 0, 1.0 / 2.96,
                     "1 von 3, 0 fehlgeschlagen, 3,0/s, noch 0:01 min"},
        ProgressCase{"slow", 1, 100, 1, 15.0, "1 von 100, 1 fehlgeschlagen, 0,1/s, noch 24:45 min"},
        // The last answer: nothing left.
        ProgressCase{"done", 50, 50, 0, 4.0, "50 von 50, 0 fehlgeschlagen, 12,5/s, noch 0:00 min"},
        // Seconds below ten keep their leading zero.
        ProgressCase{"leadingZero", 10, 25, 0, 1.0,
                     "10 von 25, 0 fehlgeschlagen, 10,0/s, noch 0:02 min"}),
    [](const ::testing::TestParamInfo<ProgressCase>& param) {
        return std::string(param.param.name);
    });

} // namespace
