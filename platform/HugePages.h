#pragma once

#include <cstddef>
#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tarvelin {

// Asks the kernel to back a large block that is about to be filled with huge pages. Filling
// 100 MB in 4 KiB pages takes 25,000 page faults, which on a virtual machine cost more than the
// work done in the block; advised, it takes about 50. Purely advisory: contents and ownership of
// the block do not change, and where the system has no such advice nothing happens.
inline void adviseHugePages(const void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    if (bytes < 2 * hugePage)
        return;
    // Only the whole huge pages inside the block are advised.
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t lead = (hugePage - start % hugePage) % hugePage;
    const std::size_t length = (bytes - lead) / hugePage * hugePage;
    if (length > 0)
        ::madvise(const_cast<char*>(static_cast<const char*>(data)) + lead, length, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// For a block about to be written whole, at once: advised as above, and its pages made present
// in one call. Taking them one fault at a time costs several times more on a virtual machine,
// where every fault leaves the guest. Purely a matter of speed, as above; a kernel without the
// call (before Linux 5.14) leaves the pages to their faults.
inline void prepareBlock(const void* data, std::size_t bytes) {
    adviseHugePages(data, bytes);
#if defined(__linux__)
#if !defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    constexpr std::size_t page = 4096;
    constexpr std::size_t worthIt = 16 * page;
    if (bytes < worthIt)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::size_t lead = (page - start % page) % page;
    const std::size_t length = (bytes - lead) / page * page;
    if (length > 0)
        ::madvise(const_cast<char*>(static_cast<const char*>(data)) + lead, length,
                  MADV_POPULATE_WRITE);
#endif
}

} // namespace tarvelin
