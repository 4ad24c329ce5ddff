#pragma once

#include "accounts/SortedLineList.h"

#include <string>
#include <vector>

namespace tarvelin::reference {

// Collation::sort on lines held one string each: the lines end up in the collation's order.
void sort(const Collation& collation, std::vector<std::string>& lines);

// Fills `list` from lines already cut (none holding CR or LF, as splitLines gives them) instead
// of from a file's text: the lines are joined with one LF after each and taken through
// SortedLineList::replaceFromText, so that the list sees exactly these lines.
void replaceFromLines(SortedLineList& list, const std::vector<std::string>& lines,
                      const Collation& collation, bool hadBom);

} // namespace tarvelin::reference
