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

} // namespace tarvelin
