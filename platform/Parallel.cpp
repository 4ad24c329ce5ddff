#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelin {

std::size_t workerCount() {
    // More threads than this gain nothing on the memory-bound work they do here.
    constexpr std::size_t most = 8;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(cores, 1, most);
}

void runShares(std::size_t shares, const std::function<void(std::size_t)>& work) {
    if (shares == 0)
        return;
    std::vector<std::exception_ptr> failures(shares);
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t share; (share = next.fetch_add(1)) < shares;) {
            try {
                work(share);
            } catch (...) {
                failures[share] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    const std::size_t helpers = std::min(shares, workerCount()) - 1;
    threads.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(drain);
        } catch (const std::system_error&) {
            break; // the threads there are, or the calling thread alone, take every share
        }
    }
    drain();
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

void runBeside(const std::function<void()>& here, const std::function<void()>& beside) {
    std::exception_ptr besideFailure;
    const auto runIt = [&] {
        try {
            beside();
        } catch (...) {
            besideFailure = std::current_exception();
        }
    };
    std::thread thread;
    try {
        thread = std::thread(runIt);
    } catch (const std::system_error&) {
        runIt();
    }
    std::exception_ptr hereFailure;
    try {
        here();
    } catch (...) {
        hereFailure = std::current_exception();
    }
    if (thread.joinable())
        thread.join();
    if (hereFailure)
        std::rethrow_exception(hereFailure);
    if (besideFailure)
        std::rethrow_exception(besideFailure);
}

} // namespace tarvelin
