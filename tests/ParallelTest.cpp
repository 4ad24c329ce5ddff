// Work spread over the cores: every share runs once, a failure is the lowest share's after all
// have ended, and work started from within a share or from two threads at once still ends.

#include "platform/Parallel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

// Checks runShares, runBeside and shareRange on real threads. runCounted gives each share its own
// atomic counter, runs the shares and copies the counts into plain ints, so a whole vector can be
// compared at once: any entry other than 1 means a share was skipped or run twice. Tests call the
// functions again after a failure or a nested call, so each also checks that the next call still
// gets every share done.
std::vector<int> runCounted(std::size_t shares) {
    // Atomic because different shares may bump their counters from different threads at the same
    // moment; the return converts each atomic to int by loading it.
    std::vector<std::atomic<int>> runs(shares);
    runShares(shares, [&](std::size_t share) { ++runs[share]; });
    return {runs.begin(), runs.end()};
}

// 0 shares must run nothing and still return. 5000 shares is far more than any machine has cores,
// so one thread must take many shares.
TEST(RunShares, RunsEveryShareExactlyOnce) {
    for (const std::size_t shares : {0u, 1u, 3u, 64u, 5000u}) {
        // Twice: the second round runs on the threads the first one started.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(runCounted(shares), std::vector<int>(shares, 1)) << shares;
    }
}

TEST(RunShares, RethrowsTheLowestFailingShareAfterEveryShareRan) {
    std::vector<std::atomic<int>> runs(200);
    try {
        runShares(runs.size(), [&](std::size_t share) {
            ++runs[share];
            // The failing shares are listed out of index order and may throw in any order in time.
            // Expecting "7" shows that the rethrown error is chosen by the lowest index, not by
            // which share threw first.
            if (share == 150 || share == 7 || share == 90)
                throw std::runtime_error(std::to_string(share));
        });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "7");
    }
    // Three throws cancel nothing: each of the 200 shares still ran exactly once before the
    // rethrow.
    for (const std::atomic<int>& run : runs)
        EXPECT_EQ(run.load(), 1);
    EXPECT_EQ(runCounted(10), std::vector<int>(10, 1)); // and the threads serve again
}

TEST(RunShares, WorkStartedWithinAShareOrBesideEnds) {
    std::atomic<int> inner{0};
    // Each of the 16 outer shares starts 100 inner ones, so 16 × 100 = 1600 increments. The test
    // only ends if inner calls can finish while outer shares are still running.
    runShares(16, [&](std::size_t) { runShares(100, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner.load(), 1600);

    std::atomic<int> here{0};
    std::atomic<int> beside{0};
    // Two 500-share runs started at the same time from two threads; each must count its own 500
    // and neither may block the other for good.
    runBeside([&] { runShares(500, [&](std::size_t) { ++here; }); },
              [&] { runShares(500, [&](std::size_t) { ++beside; }); });
    EXPECT_EQ(here.load(), 500);
    EXPECT_EQ(beside.load(), 500);
}

TEST(RunBeside, ReportsTheCallingThreadsFailureFirstAndWaitsForBoth) {
    std::atomic<bool> besideEnded{false};
    try {
        // Both sides throw. The calling thread's "here" is the one reported, and besideEnded shows
        // that the other side had finished before the rethrow.
        runBeside([] { throw std::runtime_error("here"); },
                  [&] {
                      besideEnded = true;
                      throw std::runtime_error("beside");
                  });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "here");
    }
    EXPECT_TRUE(besideEnded.load());
    try {
        // When only the side beside fails, its error still reaches the caller.
        runBeside([] {}, [] { throw std::runtime_error("beside"); });
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "beside");
    }
}

TEST(ShareRange, CutsTheCountIntoAdjoiningParts) {
    // shareRange gives a half-open range [first, last): each share must start where the one before
    // ended, and the third must end at count. With count 0, all three ranges are empty, at 0.
    for (const std::size_t count : {0u, 1u, 7u, 100u}) {
        std::size_t next = 0;
        for (std::size_t share = 0; share < 3; ++share) {
            const ShareRange range = shareRange(share, 3, count);
            EXPECT_EQ(range.first, next);
            next = range.last;
        }
        EXPECT_EQ(next, count);
    }
}

} // namespace
} // namespace tarvelin
