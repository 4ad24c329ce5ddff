#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tarvelin {
namespace {

// The threads that take shares beside the calling thread, started once, on the first work,
// and kept: a thread's start costs about a third of a millisecond on a virtual machine, and
// what the C library allocates for it would otherwise stay behind in the heap between the
// large blocks of the road. One piece of work at a time: a call that finds the threads busy
// (work started from within a share, or from a second thread) does its shares itself.
class Workers {
public:
    // Runs `drain` on the calling thread and on up to `helpers` of the threads; returns when
    // every one of them has left it. False, with nothing run, when the threads are busy.
    bool run(ShareWork drain, std::size_t helpers) {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_busy)
            return false;
        m_busy = true;
        startUpTo(helpers);
        m_job = drain;
        m_places = std::min(helpers, m_threads.size());
        ++m_round;
        lock.unlock();
        m_wake.notify_all();
        drain.call(drain.context, 0);
        lock.lock();
        m_places = 0; // no thread joins the work from here on
        m_left.wait(lock, [&] { return m_inside == 0; });
        m_job = {};
        m_busy = false;
        return true;
    }

private:
    void startUpTo(std::size_t count) {
        while (m_threads.size() < count) {
            try {
                m_threads.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                return; // the threads there are, or the calling thread alone, take the work
            }
        }
    }

    void serve() {
        std::uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_round != seen && m_places > 0; });
            seen = m_round;
            --m_places;
            ++m_inside;
            const ShareWork job = m_job;
            lock.unlock();
            job.call(job.context, 0);
            lock.lock();
            if (--m_inside == 0)
                m_left.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_left;
    std::vector<std::thread> m_threads;
    ShareWork m_job{};
    std::uint64_t m_round = 0;
    std::size_t m_places = 0; // threads that may still join the current work
    std::size_t m_inside = 0; // threads running the current work
    bool m_busy = false;
};

// Never destroyed: at the program's end its threads wait for work and end with the process,
// rather than being woken and joined one by one (a millisecond of a short run's end).
Workers& workers() {
    static Workers* const pool = new Workers; // NOLINT(cppcoreguidelines-owning-memory)
    return *pool;
}

} // namespace

std::size_t workerCount() {
    // Asked once: the C library reads a file of the system each time.
    static const std::size_t count =
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, mostWorkers);
    return count;
}

void runShares(std::size_t shares, ShareWork work) {
    if (shares == 0)
        return;
    // The lowest failing share's exception; kept without a block per share.
    std::mutex failureMutex;
    std::size_t failedShare = shares;
    std::exception_ptr failure;
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t share; (share = next.fetch_add(1)) < shares;) {
            try {
                work.call(work.context, share);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (share < failedShare) {
                    failedShare = share;
                    failure = std::current_exception();
                }
            }
        }
    };
    const std::size_t helpers = std::min(shares, workerCount()) - 1;
    if (helpers == 0 ||
        !workers().run(ShareWork{[](void* context, std::size_t) {
                                     (*static_cast<decltype(drain)*>(context))();
                                 },
                                 const_cast<void*>(static_cast<const void*>(&drain))},
                       helpers))
        drain();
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
    // A thread of its own rather than one of the workers, so that `beside` may spread its own
    // work over them.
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
