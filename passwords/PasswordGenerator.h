#pragma once

#include <string>

namespace tarvelin {

class RandomSource;

struct PasswordSettings {
    int length = 7;   // L, 5..100
    int digits = 2;   // D, 0..100
    bool capital = false;
};

// One pronounceable password: N = L - D letters (when N > 0) alternating vowel and consonant
// starting with a vowel, one special character, D digits 0..8; with `capital` the first
// character is upper-cased by ASCII folding. Draws, in this order: the N letters, the special
// character, the D digits. Length L + 1 when N > 0, else 1 + D. Throws what `random` throws.
std::string makePassword(const PasswordSettings& settings, RandomSource& random);

} // namespace tarvelin
