#pragma once

#include "passwords/PasswordGenerator.h"

#include <string>
#include <vector>

namespace tarvelin {

// What the settings promise for every password they make: the entropy of one password from the
// alphabet sizes (5 vowels, 21 consonants, 7 specials, 9 digits; the capital adds none), and
// whether such passwords meet a directory's default complexity policy (at least 7 characters and
// 3 of the 4 classes upper case, lower case, digits, other characters).
struct PasswordStrength {
    static constexpr int policyMinimumLength = 7;
    static constexpr int policyClassesNeeded = 3;

    double bits = 0;
    int length = 0;
    int classes = 0;
    bool meetsPolicy = false;

    static PasswordStrength of(const PasswordSettings& settings);

    // "≈ 24,9 Bit · Richtlinie erfüllt" (one decimal, German comma).
    std::string summary() const;
    // Why the verdict is what it is, one reason per entry ("6 von 7 Zeichen", ...).
    std::vector<std::string> reasons() const;
};

} // namespace tarvelin
