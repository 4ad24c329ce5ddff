#include "platform/Failure.h"
#include "platform/RandomSource.h"
#include "platform/SystemRandom.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace tarvelin {
namespace {

constexpr unsigned byteValues = 256;

// Hands out `blocks` blocks of BufferedRandom's size in turn, each the byte values 0..255 over
// and over, then fails as an exhausted system source would.
class CountingBytes final : public ByteSource {
public:
    explicit CountingBytes(int blocks = 1)
        : m_blocksLeft(blocks) {}
    void fill(std::uint8_t* data, std::size_t size) override {
        ++fills;
        if (m_blocksLeft-- <= 0)
            throw Failure(FailureCode::RandomUnavailable, "exhausted", IoKind::Other, EIO);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(i % byteValues);
    }
    int fills = 0;

private:
    int m_blocksLeft;
};

// Delivers the given bytes at the start of one block (the rest zero), then fails.
class FixedBytes final : public ByteSource {
public:
    explicit FixedBytes(std::vector<std::uint8_t> bytes)
        : m_bytes(std::move(bytes)) {}
    void fill(std::uint8_t* data, std::size_t size) override {
        if (m_used)
            throw Failure(FailureCode::RandomUnavailable, "exhausted");
        m_used = true;
        std::fill(data, data + size, std::uint8_t{0});
        std::copy(m_bytes.begin(), m_bytes.end(), data);
    }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_used = false;
};

// The first fill writes into the block and then fails; later ones deliver `good`.
class FailingOnceBytes final : public ByteSource {
public:
    static constexpr std::uint8_t spoiled = 7;
    static constexpr std::uint8_t good = 3;
    void fill(std::uint8_t* data, std::size_t size) override {
        ++fills;
        std::fill(data, data + size, fills == 1 ? spoiled : good);
        if (fills == 1)
            throw Failure(FailureCode::RandomUnavailable, "getrandom failed", IoKind::Other, EIO);
    }
    int fills = 0;
};

TEST(RandomUniformBelow, RejectsExactlyTheWordsBelowTwoToTheWidthModNAndHitsEveryResidueEqually) {
    constexpr std::uint8_t alwaysAccepted = 255; // above (256 - n) % n for every n <= 255
    for (unsigned n = 1; n < byteValues; ++n) {
        std::vector<unsigned> hits(n, 0);
        unsigned rejected = 0;
        for (unsigned word = 0; word < byteValues; ++word) {
            int calls = 0;
            const std::uint8_t r =
                uniformBelow<std::uint8_t>(static_cast<std::uint8_t>(n), [&]() -> std::uint8_t {
                    return ++calls == 1 ? static_cast<std::uint8_t>(word) : alwaysAccepted;
                });
            ASSERT_LT(r, n);
            if (calls == 1) {
                EXPECT_EQ(r, word % n) << "n=" << n;
                ++hits[r];
            } else {
                EXPECT_LT(word, byteValues % n) << "n=" << n << " rejected an acceptable word";
                ++rejected;
            }
        }
        EXPECT_EQ(rejected, byteValues % n) << "n=" << n;
        for (unsigned r = 0; r < n; ++r)
            ASSERT_EQ(hits[r], byteValues / n) << "n=" << n << " residue " << r;
    }
}

// Every bound 1..256 through the buffered byte path: one block holds every byte value 16 times,
// and drawing until the block is used up hits each residue equally often.
TEST(RandomBufferedBelow, SmallBoundsAreUniformOverEveryByteValue) {
    constexpr unsigned cycles = BufferedRandom::blockSize / byteValues;
    static_assert(BufferedRandom::blockSize % byteValues == 0);
    for (unsigned n = 1; n <= byteValues; ++n) {
        CountingBytes source;
        BufferedRandom random(source);
        std::vector<unsigned> hits(n, 0);
        bool exhausted = false;
        while (!exhausted) {
            try {
                const std::uint32_t r = random.below(n);
                ASSERT_LT(r, n);
                ++hits[r];
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.code(), FailureCode::RandomUnavailable);
                exhausted = true;
            }
        }
        EXPECT_EQ(source.fills, 2) << "one byte per attempt, refilled only when used up";
        for (unsigned r = 0; r < n; ++r)
            ASSERT_EQ(hits[r], cycles * (byteValues / n)) << "n=" << n << " residue " << r;
    }
}

TEST(RandomBufferedBelow, LargeBoundsTakeFourBytesPerAttemptAndRejectLowWords) {
    // n = 2^31 + 1 rejects words below 2^32 mod n = 2^31 - 1: the zero word is drawn again.
    constexpr std::uint32_t n = 0x80000001u;
    FixedBytes source({0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x2A});
    BufferedRandom random(source);
    EXPECT_EQ(random.below(n), 0xFFFFFFFFu % n);
    EXPECT_EQ(random.below(byteValues), 0x2Au) << "the next draw starts after both words";
}

TEST(RandomBufferedBelow, FailingSourceThrowsRandomUnavailableAndItsBytesAreNeverUsed) {
    FailingOnceBytes source;
    BufferedRandom random(source);
    try {
        random.below(5);
        FAIL() << "a failing source must not yield a number";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RandomUnavailable);
    }
    // The block the failed fill wrote into is not taken; the source is asked again.
    EXPECT_EQ(random.below(byteValues), FailingOnceBytes::good);
    EXPECT_EQ(source.fills, 2);
}

TEST(RandomBufferedBelow, BoundZeroIsRefused) {
    CountingBytes source;
    BufferedRandom random(source);
    EXPECT_THROW(random.below(0), std::invalid_argument);
}

TEST(RandomSystemByteSource, FillsRequestsLargerThanOneKernelCallCompletely) {
    // getrandom(2) returns at most 32 MiB - 1 bytes per call; the rest needs further calls.
    constexpr std::size_t size = (std::size_t{32} << 20) + 4096;
    constexpr std::size_t window = 64;
    std::vector<std::uint8_t> buffer(size, 0);
    SystemByteSource source;
    source.fill(buffer.data(), buffer.size());
    const auto allZero = [&](std::size_t from) {
        return std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(from),
                           buffer.begin() + static_cast<std::ptrdiff_t>(from + window),
                           [](std::uint8_t b) { return b == 0; });
    };
    // 64 zero bytes from a working generator have probability 2^-512.
    EXPECT_FALSE(allZero(0));
    EXPECT_FALSE(allZero(size - window));
    source.fill(buffer.data(), 0);
}

} // namespace
} // namespace tarvelin
