#pragma once

#include <string_view>

// The texts tarvelin-batch prints of its own, in German.
namespace tarvelin::texts {

// The line after a usage error's reason: the whole help is one call away, not in the way of it.
extern const std::string_view batchHelpHint;

} // namespace tarvelin::texts
