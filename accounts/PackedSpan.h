#pragma once

#include <cstdint>

namespace tarvelin::packedspan {

// A span of bytes in 8: where it starts (40 bits, below 1 TiB) and its size (24 bits, below
// 16 MiB). The largest size stays free, for a holder to mark a span it keeps otherwise. The one
// packing of the sort's line places and of the rows' cells.
inline constexpr unsigned sizeBits = 24;
inline constexpr std::uint64_t mark = (std::uint64_t{1} << sizeBits) - 1;
inline constexpr std::uint64_t startLimit = std::uint64_t{1} << (64 - sizeBits);

constexpr bool fits(std::uint64_t start, std::uint64_t size) {
    return start < startLimit && size < mark;
}
// `start` and `size` fit.
constexpr std::uint64_t pack(std::uint64_t start, std::uint64_t size) {
    return (start << sizeBits) | size;
}
constexpr std::uint64_t startOf(std::uint64_t packed) {
    return packed >> sizeBits;
}
// The size, or `mark` for a span kept otherwise.
constexpr std::uint64_t sizeOf(std::uint64_t packed) {
    return packed & mark;
}

} // namespace tarvelin::packedspan
