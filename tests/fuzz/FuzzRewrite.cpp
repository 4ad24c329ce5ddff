// Property: the import's split, sort and rewrite reach a fixed point at once and keep every
// line (as a multiset); reading the rewrite back line by line, as the generation does, gives
// exactly the written lines.

#include "Collation.h"
#include "LineReader.h"
#include "LineSplitter.h"
#include "SortedLineList.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0; // refused by the import before anything is split
    const tarvelin::Collation collation = tarvelin::Collation::bytewise();

    std::vector<std::string> lines = tarvelin::splitLines(text);
    tarvelin::SortedLineList liste;
    liste.replace(lines, collation, false);
    const std::string rewritten = liste.savedText();

    std::vector<std::string> a = lines;
    std::vector<std::string> b = liste.lines();
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b)
        std::abort(); // a line was lost, added or changed

    tarvelin::SortedLineList again;
    again.replace(tarvelin::splitLines(rewritten), collation, false);
    if (again.lines() != liste.lines() || again.savedText() != rewritten)
        std::abort(); // importing the rewritten file again changed it

    tarvelin::LineReader reader(rewritten);
    for (const std::string& line : liste.lines())
        if (reader.next() != line)
            std::abort(); // the generation would pair another line with this item
    if (!reader.atEnd() || !reader.next().empty())
        std::abort();
    return 0;
}
