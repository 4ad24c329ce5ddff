#pragma once

#include <string_view>

namespace tarvelin::alphabets {

inline constexpr std::string_view vokale = "aeiou";
inline constexpr std::string_view konsonanten = "bcdfghjklmnpqrstvwxyz";
inline constexpr std::string_view sonderzeichen = "#@!%$&*";
inline constexpr int digitCount = 9; // "0".."8"; a drawn r is written as the digit r

} // namespace tarvelin::alphabets
