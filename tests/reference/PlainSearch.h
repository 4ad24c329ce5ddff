#pragma once

#include "accounts/AccountSearch.h"

namespace tarvelin {
class CheckListHolder;
}

namespace tarvelin::reference {

// The search written as plainly as it reads: every name in turn, folded on the fly, looked at
// in the encoding its bytes are in. The tests hold SearchIndex against it, and the search
// benchmark times it beside the index.

// The first item (from 0) containing the text under ASCII case folding, or -1. An empty text is
// never found. A name that is valid UTF-8 is searched for the text as typed, any other name for
// its Windows-1252 form.
long long findFirstItem(const CheckListHolder& list, const SearchText& text);

// searchChange by the plain scan: selects the first item containing the text; no match leaves
// the selection as it is.
void searchChange(CheckListHolder& list, const SearchText& text);

} // namespace tarvelin::reference
