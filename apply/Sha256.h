#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvelin {

// SHA-256 (FIPS 180-4), fed in pieces of any size: the journal's fingerprint of a list that is
// written piece by piece and never held whole.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    // Wipes the buffered input: it may be part of a password list.
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    // The source still wipes its own copy when it goes.
    Sha256(Sha256&&) = default;
    Sha256& operator=(Sha256&&) = default;

    void update(std::string_view bytes);
    // The digest of everything updated so far; the object takes no more input afterwards.
    Digest finish();

    static Digest of(std::string_view bytes);

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_used = 0;     // bytes waiting in m_block
    std::uint64_t m_length = 0; // bytes updated in all
};

} // namespace tarvelin
