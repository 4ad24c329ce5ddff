// Property: the import's split, sort and rewrite, in folded byte order and in a German locale's
// collation, keep every line (as a multiset), put them in the collation's order, reach a fixed
// point at once (importing the rewritten file again changes no byte), and keep a leading UTF-8
// byte-order mark aside and in front; reading the rewrite back line by line, as the generation
// does, gives exactly the written lines. The order itself is total: for two different lines
// exactly one comes first, and it is transitive.

#include "accounts/Collation.h"
#include "accounts/SortedLineList.h"
#include "reference/LineReader.h"
#include "reference/SortedLines.h"
#include "text/LineSplitter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#if __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define TARVELIN_LSAN_DISABLE() __lsan_disable()
#define TARVELIN_LSAN_ENABLE() __lsan_enable()
#else
#define TARVELIN_LSAN_DISABLE()
#define TARVELIN_LSAN_ENABLE()
#endif

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";
constexpr const char* german = "de_DE.UTF-8";
// Lines up to which every pair and triple is checked for a total order.
constexpr std::size_t orderCheckLines = 10;

std::vector<tarvelin::Collation> collations;
std::string localeDir;

void removeLocaleDir() {
    std::error_code ignored;
    std::filesystem::remove_all(localeDir, ignored);
}

// The German locale is built for this process (LOCPATH), as the collation tests do; where the
// locale sources are missing only the folded byte order is fuzzed, and the run says so.
void addGermanCollation() {
    char pattern[] = "/tmp/tarvelin-fuzz-locale-XXXXXX";
    if (!mkdtemp(pattern))
        return;
    localeDir = pattern;
    std::atexit(removeLocaleDir);
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + localeDir + "/" + german + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0)
        setenv("LOCPATH", localeDir.c_str(), 1);
    // glibc keeps a copy of LOCPATH that it never frees; that is no leak of the code under test.
    TARVELIN_LSAN_DISABLE();
    tarvelin::Collation c = tarvelin::Collation::forLocale(german);
    TARVELIN_LSAN_ENABLE();
    if (c.usesLocale())
        collations.push_back(std::move(c));
    else
        std::fprintf(stderr, "FuzzRewrite: no %s locale here; folded byte order only\n", german);
}

void checkTotalOrder(const tarvelin::Collation& c, const std::vector<std::string>& lines) {
    const std::size_t n = std::min(lines.size(), orderCheckLines);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const bool ij = c.less(lines[i], lines[j]);
            const bool ji = c.less(lines[j], lines[i]);
            if (ij && ji)
                std::abort(); // not asymmetric
            if (!ij && !ji && lines[i] != lines[j])
                std::abort(); // two different lines tie: the order is not total
            if (!ij)
                continue;
            for (std::size_t k = 0; k < n; ++k)
                if (c.less(lines[j], lines[k]) && !c.less(lines[i], lines[k]))
                    std::abort(); // not transitive
        }
    }
}

// One import of `bytes` (holding no NUL) as the import does it, with all checks on the result;
// returns the rewritten text.
std::string importAndCheck(const tarvelin::Collation& c, std::string_view bytes) {
    const bool hadBom = bytes.substr(0, bom.size()) == bom;
    const std::string_view text = hadBom ? bytes.substr(bom.size()) : bytes;

    tarvelin::SortedLineList liste;
    liste.replaceFromText(text, c, hadBom);
    const std::string& rewritten = liste.savedText();
    if (hadBom && rewritten.substr(0, bom.size()) != bom)
        std::abort(); // the mark was not put back in front

    std::vector<std::string> in = tarvelin::splitLines(text);
    std::vector<std::string> out = liste.lines();
    checkTotalOrder(c, in);
    for (std::size_t i = 1; i < out.size(); ++i)
        if (c.less(out[i], out[i - 1]))
            std::abort(); // not in the collation's order

    // The same lines handed over already cut, with other line breaks, give the same list.
    tarvelin::SortedLineList fromLines;
    tarvelin::reference::replaceFromLines(fromLines, in, c, hadBom);
    if (fromLines.savedText() != rewritten)
        std::abort();

    std::sort(in.begin(), in.end());
    std::vector<std::string> sortedOut = out;
    std::sort(sortedOut.begin(), sortedOut.end());
    if (in != sortedOut)
        std::abort(); // a line was lost, added or changed

    // The list puts a mark in front also when its first line begins with the mark's bytes, so
    // that reading the rewrite back never takes them for a mark kept aside.
    const bool markInFront = hadBom || (!out.empty() && out.front().substr(0, bom.size()) == bom);
    if (markInFront && rewritten.substr(0, bom.size()) != bom)
        std::abort();
    // The generation's reading of the rewritten file: the mark skipped, then line i is item i.
    tarvelin::reference::LineReader reader(
        std::string_view(rewritten).substr(markInFront ? bom.size() : 0));
    for (std::size_t i = 0; i < liste.count(); ++i)
        if (reader.atEnd() || reader.nextView() != liste.item(i))
            std::abort(); // the generation would pair another line with this item
    if (!reader.atEnd() || !reader.next().empty())
        std::abort();
    return rewritten;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    collations.push_back(tarvelin::Collation::bytewise());
    addGermanCollation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.find('\0') != std::string_view::npos)
        return 0; // refused by the import before anything is split
    for (const tarvelin::Collation& c : collations) {
        const std::string rewritten = importAndCheck(c, bytes);
        if (importAndCheck(c, rewritten) != rewritten)
            std::abort(); // importing the rewritten file again changed it
    }
    return 0;
}
