#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace tarvelin {

// A uniformly distributed whole number from 0 to n - 1 (1 <= n <= 2^32 - 1) per call, each
// independent of all others. Throws a Failure of code RandomUnavailable when the underlying
// source cannot deliver; it never falls back to anything weaker.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual std::uint32_t below(std::uint32_t n) = 0;
    // A source for another thread: as strong as this one, its draws independent of this one's
    // and of every other handed out, and usable while they are in use. Null when the draws must
    // all come from this one source in one order (a scripted source).
    virtual std::unique_ptr<RandomSource> independent() { return nullptr; }
};

// Raw random bytes. fill() delivers exactly `size` bytes or throws.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual void fill(std::uint8_t* data, std::size_t size) = 0;
    // Whether fill may run on several threads at once, each call's bytes independent of every
    // other call's.
    virtual bool concurrent() const { return false; }
};

// Unbiased reduction of uniform words to 0..n-1 by rejection (as OpenBSD's
// arc4random_uniform): words below 2^w mod n are drawn again, so every residue is hit by the
// same number of accepted words. `next` yields uniform words of type UInt; n >= 1.
template <class UInt, class NextWord> UInt uniformBelow(UInt n, NextWord&& next) {
    static_assert(std::numeric_limits<UInt>::is_integer && !std::numeric_limits<UInt>::is_signed);
    // (2^w - n) mod n == 2^w mod n, computed without leaving UInt.
    const UInt threshold = static_cast<UInt>(static_cast<UInt>(0 - n) % n);
    for (;;) {
        const UInt r = next();
        if (r >= threshold)
            return static_cast<UInt>(r % n);
    }
}

} // namespace tarvelin
