// SHA-256 against the published test vectors (FIPS 180-4 examples, NIST's long messages), fed
// whole and in pieces of every size.

#include "apply/Sha256.h"

#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

std::string hex(const Sha256::Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : digest) {
        out += digits[b >> 4];
        out += digits[b & 0x0f];
    }
    return out;
}

struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

const Vector vectors[] = {
    {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    // 448 bits: the padding needs a second block.
    {"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"FourBlocksOf896Bits",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "q"
     "rsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    // 55 and 56 bytes: the last length that fits one block with its padding, and the first
    // that does not.
    {"FiftyFiveBytes", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"FiftySixBytes", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"OneBlockExactly", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"MillionA", std::string(1'000'000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"EveryByteValue",
     [] {
         std::string all;
         for (int i = 0; i < 256; ++i)
             all += static_cast<char>(i);
         return all;
     }(),
     "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
};

class Sha256Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(Sha256Vectors, WholeAndInPiecesOfEverySize) {
    const Vector& v = GetParam();
    EXPECT_EQ(hex(Sha256::of(v.message)), v.digest);
    // Pieces that end at every offset of a block, and one update of nothing in between.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{63},
                                    std::size_t{64}, std::size_t{65}, std::size_t{1000}}) {
        if (v.message.size() > 100'000 && piece < 63)
            continue; // a million single updates prove nothing the others do not
        Sha256 hash;
        for (std::size_t at = 0; at < v.message.size(); at += piece) {
            hash.update(std::string_view(v.message).substr(at, piece));
            hash.update({});
        }
        EXPECT_EQ(hex(hash.finish()), v.digest) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Published, Sha256Vectors, ::testing::ValuesIn(vectors),
                         [](const auto& param) { return std::string(param.param.name); });

// A moved hash goes on where the original stopped.
TEST(Sha256, AMovedHashKeepsItsState) {
    Sha256 first;
    first.update("ab");
    Sha256 moved = std::move(first);
    moved.update("c");
    EXPECT_EQ(hex(moved.finish()), vectors[1].digest);
}

} // namespace
} // namespace tarvelin
