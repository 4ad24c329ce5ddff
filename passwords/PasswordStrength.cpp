/*
 * Derives, from the settings alone and along makePassword's layout, the entropy, length and
 * character classes every such password has, then renders them as the summary line and the list of
 * reasons.
 */
#include "passwords/PasswordStrength.h"

#include "messages/SharedTexts.h"
#include "passwords/Alphabets.h"
#include "passwords/PasswordTexts.h"

#include <cmath>

namespace tarvelin {

PasswordStrength PasswordStrength::of(const PasswordSettings& settings) {
    PasswordStrength s;
    const int letters = settings.length - settings.digits;
    // Vowels take the odd positions: with the defaults L=7, D=2 there are 5 letters, 3 vowels and
    // 2 consonants, so bits = 3·2.32 + 2·4.39 + 2.81 + 2·3.17 ≈ 24.9 and the length is 8.
    const int vowels = letters > 0 ? (letters + 1) / 2 : 0;
    const int consonants = letters > 0 ? letters / 2 : 0;
    const int digits = settings.digits > 0 ? settings.digits : 0;
    s.bits = vowels * std::log2(double(alphabets::vokale.size())) +
             consonants * std::log2(double(alphabets::konsonanten.size())) +
             std::log2(double(alphabets::sonderzeichen.size())) +
             digits * std::log2(double(alphabets::digitCount));
    s.length = letters > 0 ? settings.length + 1 : 1 + digits;

    // Classes every password of these settings holds, not just some of them.
    const bool upper = settings.capital && letters > 0;
    // The capital takes the first letter, so lower case is certain only with a second letter; a
    // single letter with capital counts as upper case only.
    const bool lower = letters > (settings.capital ? 1 : 0);
    const bool digit = digits > 0;
    const bool other = true; // the special character is always there
    s.classes = int(upper) + int(lower) + int(digit) + int(other);
    s.meetsPolicy = s.length >= policyMinimumLength && s.classes >= policyClassesNeeded;
    return s;
}

std::string PasswordStrength::summary() const {
    return texts::strengthSummary(texts::oneDecimal(bits), meetsPolicy);
}

std::vector<std::string> PasswordStrength::reasons() const {
    std::vector<std::string> out;
    // Always two entries, length first, then classes.
    if (length < policyMinimumLength)
        out.push_back(texts::strengthTooShort(length, policyMinimumLength));
    else
        out.push_back(texts::strengthLength(length));
    if (classes < policyClassesNeeded)
        out.push_back(texts::strengthTooFewClasses(classes));
    else
        out.push_back(texts::strengthClasses(classes));
    return out;
}

} // namespace tarvelin
