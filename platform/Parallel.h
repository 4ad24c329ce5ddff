#pragma once

#include <cstddef>
#include <functional>
#include <type_traits>

namespace tarvelin {

// Work spread over the machine's cores. Every result stays the one a single thread would give:
// the shares are independent, each writes only its own part, and a failure is reported as the
// lowest-numbered share's, after all of them have ended. Nothing here touches a file, so the
// order of every file step stays with the calling thread.

// The threads worth starting for work that scales with the cores: at least 1, at most
// mostWorkers (more gain nothing on the memory-bound work they do here).
inline constexpr std::size_t mostWorkers = 8;
std::size_t workerCount();

// A piece of work as a plain function and what it works on: handing it over allocates nothing,
// so no small block is left on the heap behind the large ones a step frees.
struct ShareWork {
    void (*call)(void* context, std::size_t share);
    void* context;
};
void runShares(std::size_t shares, ShareWork work);

// Runs work(0), ..., work(shares - 1), each once, on up to workerCount() threads (the calling
// thread is one of them) and returns when every share has ended. A share's exception is rethrown
// here, the lowest-numbered one's. Where no thread can be started, the calling thread runs all.
template <class Work> void runShares(std::size_t shares, Work&& work) {
    using Callable = std::remove_reference_t<Work>;
    runShares(shares, ShareWork{[](void* context, std::size_t share) {
                                    (*static_cast<Callable*>(context))(share);
                                },
                                const_cast<void*>(static_cast<const void*>(&work))});
}

// Runs `beside` on a thread of its own while `here` runs on the calling thread, and returns when
// both have ended; an exception of `here` is rethrown before one of `beside`.
void runBeside(const std::function<void()>& here, const std::function<void()>& beside);

// How many shares `items` items are cut into so that each holds at least `itemsPerShare` of
// them, below which a thread costs more than it saves: at least 1 (the calling thread alone), at
// most workerCount(). The default suits light work of a line or a row each.
inline std::size_t sharesFor(std::size_t items, std::size_t itemsPerShare = std::size_t{1} << 16) {
    const std::size_t worth = items / (itemsPerShare > 0 ? itemsPerShare : 1);
    const std::size_t most = workerCount();
    return worth < 1 ? 1 : (worth > most ? most : worth);
}

// Share `share` of `shares` nearly equal parts of [0, count): [first, last).
struct ShareRange {
    std::size_t first;
    std::size_t last;
};
inline ShareRange shareRange(std::size_t share, std::size_t shares, std::size_t count) {
    return {count * share / shares, count * (share + 1) / shares};
}

} // namespace tarvelin
