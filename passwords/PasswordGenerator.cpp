#include "passwords/PasswordGenerator.h"

#include "passwords/Alphabets.h"
#include "platform/RandomSource.h"
#include "text/TextRules.h"

#include <cstddef>
#include <cstdint>

namespace tarvelin {
namespace {

constexpr char firstDigit = '0';
constexpr auto digitBound = static_cast<std::uint32_t>(alphabets::digitCount); // "0".."8"

// A draw from one of the alphabets; the bound is the alphabet's size, so the result indexes it.
char drawFrom(std::string_view alphabet, RandomSource& random) {
    return alphabet[random.below(static_cast<std::uint32_t>(alphabet.size()))];
}

} // namespace

std::string makePassword(const PasswordSettings& settings, RandomSource& random) {
    // Signed on purpose: D >= L leaves no letters, however far D exceeds L.
    const int letters = settings.length - settings.digits;
    const int digits = settings.digits > 0 ? settings.digits : 0;

    std::string password;
    password.reserve(static_cast<std::size_t>(letters > 0 ? letters : 0) + 1 +
                     static_cast<std::size_t>(digits));

    // Odd positions (counted from 1) are vowels, even ones consonants: the letters always
    // start with a vowel and alternate.
    for (int k = 1; k <= letters; ++k)
        password.push_back(
            drawFrom(k % 2 == 1 ? alphabets::vokale : alphabets::konsonanten, random));
    password.push_back(drawFrom(alphabets::sonderzeichen, random));
    for (int i = 0; i < digits; ++i)
        password.push_back(static_cast<char>(firstDigit + random.below(digitBound)));

    // The first character is a vowel when letters were drawn, else the special character,
    // which folding leaves as it is; a digit is never first.
    if (settings.capital)
        password.front() = textrules::asciiUpper(password.front());
    return password;
}

} // namespace tarvelin
