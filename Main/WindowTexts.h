#pragma once

#include <string_view>

// The window's own words that no other room shows.
namespace tarvelin::texts {

// The tick list's context menu.
inline constexpr std::string_view menuTickAll = "Alle ankreuzen";
inline constexpr std::string_view menuTickNone = "Keine ankreuzen";
inline constexpr std::string_view menuTickInvert = "Auswahl umkehren";

} // namespace tarvelin::texts
