#pragma once

#include "platform/RandomSource.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvelin {

// The operating system's cryptographically strong generator (getrandom(2) on Linux,
// BCryptGenRandom on Windows). Throws Failure(RandomUnavailable) when it cannot deliver.
class SystemByteSource final : public ByteSource {
public:
    void fill(std::uint8_t* data, std::size_t size) override;
    // The system's generator serves every thread; it keeps no state here.
    bool concurrent() const override { return true; }
};

// Uniform draws from a ByteSource read in blocks. Bounds up to 256 take one byte per attempt,
// larger ones four; both reduce without bias (uniformBelow).
class BufferedRandom final : public RandomSource {
public:
    static constexpr std::size_t blockSize = 4096;

    explicit BufferedRandom(ByteSource& source)
        : m_source(source) {}
    std::uint32_t below(std::uint32_t n) override;
    // Another BufferedRandom with a block of its own over the same source, when that source
    // serves several threads at once; its blocks are other bytes of the source than this one's.
    std::unique_ptr<RandomSource> independent() override;

private:
    std::uint8_t nextByte();

    ByteSource& m_source;
    std::array<std::uint8_t, blockSize> m_block{};
    std::size_t m_pos = blockSize; // empty until the first draw
};

} // namespace tarvelin
