/*
 * Starts appendBlock on an empty string, so the returned text is exactly one row's block and
 * nothing else.
 */
#include "reference/ScriptBlock.h"

#include "export/ScriptWriter.h"

namespace tarvelin::reference {

std::string scriptBlock(std::string_view scriptDn, std::string_view password, bool mustChange) {
    std::string out;
    scriptwriter::appendBlock(out, scriptDn, password, mustChange);
    return out;
}

} // namespace tarvelin::reference
