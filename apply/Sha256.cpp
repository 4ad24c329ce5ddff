/*
 * Computes SHA-256 over input that arrives in pieces. update gathers bytes into the 64-byte
 * m_block and calls compress each time it fills, which folds the block into the eight words of
 * m_state. finish feeds the padding and the bit length through update itself, so the last compress
 * happens there, then writes m_state out as the digest. m_length counts every byte given to
 * update, so finish must read it before padding.
 */
#include "apply/Sha256.h"

#include <algorithm>

namespace tarvelin {
namespace {

// Added once per round in compress, indexed by the round number 0 to 63.
constexpr std::array<std::uint32_t, 64> roundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// m_state's starting value; each compress adds its working words onto m_state, so the digest grows
// from these.
constexpr std::array<std::uint32_t, 8> initialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n stays within 1 to 31 at every call here, so neither shift reaches 32 bits.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

} // namespace

Sha256::Sha256()
    : m_state(initialState) {}

Sha256::~Sha256() {
    // volatile, so that the wipe of memory about to be freed is not optimised away.
    volatile std::uint8_t* p = m_block.data();
    for (std::size_t i = 0; i < m_block.size(); ++i)
        p[i] = 0;
}

void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    // The 16 message words are read big endian: bytes 0x01 0x02 0x03 0x04 give 0x01020304.
    for (std::size_t i = 0; i < 16; ++i)
        w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
               std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
    // Words 16 to 63 are each derived from four earlier words, so the schedule must be built in
    // order.
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::array<std::uint32_t, 8> v = m_state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
        const std::uint32_t ch = (v[4] & v[5]) ^ (~v[4] & v[6]);
        const std::uint32_t t1 = v[7] + s1 + ch + roundConstants[i] + w[i];
        const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
        const std::uint32_t maj = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        const std::uint32_t t2 = s0 + maj;
        // Shifts the working words one place along. The new first word is t1 + t2, the fifth gets
        // t1 added, and the others move down unchanged. All sums wrap modulo 2^32.
        v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (std::size_t i = 0; i < 8; ++i)
        m_state[i] += v[i];
    // The schedule is the block's words: part of the list's text.
    volatile std::uint32_t* p = w.data();
    for (std::size_t i = 0; i < w.size(); ++i)
        p[i] = 0;
}

void Sha256::update(std::string_view bytes) {
    const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t left = bytes.size();
    m_length += left;
    while (left > 0) {
        // Fills the block only as far as it has room: with 60 bytes buffered and 10 given, 4
        // complete the block and are compressed, and the other 6 start the next one.
        const std::size_t take = std::min(left, m_block.size() - m_used);
        std::copy_n(in, take, m_block.data() + m_used);
        m_used += take;
        in += take;
        left -= take;
        if (m_used == m_block.size()) {
            compress(m_block.data());
            m_used = 0;
        }
    }
}

Sha256::Digest Sha256::finish() {
    // Taken before the padding goes through update, which also adds to m_length; a 3-byte message
    // gives 24.
    const std::uint64_t bits = m_length * 8;
    // The padding: one 1 bit, zeros up to 56 bytes into a block, the length as 64 bits.
    const std::uint8_t one = 0x80;
    update(std::string_view(reinterpret_cast<const char*>(&one), 1));
    const std::uint8_t zero = 0;
    // After a 55-byte message the 0x80 makes 56 and no zero follows. After 56 bytes the 0x80 makes
    // 57, seven zeros fill and compress that block, then 56 more zeros follow in a new one.
    while (m_used != 56)
        update(std::string_view(reinterpret_cast<const char*>(&zero), 1));
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    // These 8 bytes bring m_used to 64, so this update runs the final compress.
    update(std::string_view(reinterpret_cast<const char*>(length), 8));
    Digest digest{};
    // Each state word gives four bytes, most significant first.
    for (std::size_t i = 0; i < 8; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            digest[4 * i + k] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * k));
    return digest;
}

// A one-shot hash; the local object wipes its block when it goes out of scope.
Sha256::Digest Sha256::of(std::string_view bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish();
}

} // namespace tarvelin
