#pragma once

#include <string>

namespace tarvelin {

class RandomSource;

// The values an operator may choose for a setting, and the one it has before any choice. The
// window's spin boxes, the batch's options and its usage text all take them from here.
struct SettingRange {
    int lowest;
    int highest;
    int standard;

    constexpr bool holds(int value) const { return value >= lowest && value <= highest; }
};
inline constexpr SettingRange passwordLength{5, 100, 7};
inline constexpr SettingRange passwordDigits{0, 100, 2};

struct PasswordSettings {
    int length = passwordLength.standard; // L
    int digits = passwordDigits.standard; // D
    bool capital = false;
};

// One pronounceable password: N = L - D letters (when N > 0) alternating vowel and consonant
// starting with a vowel, one special character, D digits 0..8; with `capital` the first
// character is upper-cased by ASCII folding. Draws, in this order: the N letters, the special
// character, the D digits. Length L + 1 when N > 0, else 1 + D. Throws what `random` throws.
std::string makePassword(const PasswordSettings& settings, RandomSource& random);

} // namespace tarvelin
