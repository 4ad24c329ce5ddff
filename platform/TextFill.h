#pragma once

#include <string>
#include <string_view>

// How every room's texts put a path or a name into their words: byte for byte, so a name keeps
// exactly the bytes the operator gave or the directory sent.
namespace tarvelin::texts {

// Puts `value` in place of the first "%s" of `pattern`, byte for byte.
std::string fill(std::string_view pattern, std::string_view value);

// As fill, with `first` and `second` in place of the first two "%s"; a "%s" inside `first`
// stays as it is.
std::string fillTwo(std::string_view pattern, std::string_view first, std::string_view second);

} // namespace tarvelin::texts
