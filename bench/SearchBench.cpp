// Cost of one keystroke in `search` over 1,000,000 account names: SearchText::fromUtf8 plus
// searchChange through the SearchIndex, as the window runs them on every change of the text. The
// plain scan (the tests' reference search over the holder) is timed beside it for comparison.
//
//   tarvelin_search_bench [items]
//
// Prints the median and the slowest of the timed keystrokes for a text found near the end of the
// list, one found nowhere, and a non-ASCII text (which has to look at each name's encoding).

#include "accounts/AccountSearch.h"
#include "accounts/CheckListHolder.h"
#include "reference/PlainSearch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Logon names as directories hold them: lower-case letters, a few with digits or capitals, 4..14
// bytes, some with a Windows-1252 umlaut.
std::vector<std::string> makeNames(std::size_t count) {
    std::mt19937_64 rng(20240601);
    std::uniform_int_distribution<int> length(4, 14);
    std::uniform_int_distribution<int> letter(0, 25);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<std::string> names;
    names.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        const int n = length(rng);
        for (int k = 0; k < n; ++k)
            name.push_back(static_cast<char>('a' + letter(rng)));
        if (percent(rng) < 10)
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        if (percent(rng) < 20)
            name += std::to_string(i % 1000);
        if (percent(rng) < 2)
            name[1] = '\xFC'; // a Windows export's u umlaut
        names.push_back(std::move(name));
    }
    return names;
}

struct Result {
    double medianMs;
    double maxMs;
    long long found;
};

// Types `text` one character at a time (every prefix is one keystroke) `rounds` times and
// reports the keystrokes of the whole text only, which are the ones that scan furthest.
Result keystrokes(tarvelin::CheckListHolder& list, tarvelin::SearchIndex* index,
                  const std::string& text, int rounds) {
    std::vector<double> times;
    long long found = -1;
    for (int r = 0; r < rounds; ++r) {
        list.select(-1);
        for (std::size_t len = 1; len <= text.size(); ++len) {
            const auto start = Clock::now();
            const auto typed = tarvelin::SearchText::fromUtf8(text.substr(0, len));
            if (index)
                tarvelin::searchChange(list, typed, *index);
            else
                tarvelin::reference::searchChange(list, typed);
            const auto stop = Clock::now();
            if (len == text.size())
                times.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
        }
    }
    found = tarvelin::reference::findFirstItem(list, tarvelin::SearchText::fromUtf8(text));
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), found};
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    std::vector<std::string> names = makeNames(count);
    const std::size_t nearEnd = count - count / 100; // 99 % down the list
    names[nearEnd] = "Zielkonto.Ende";
    tarvelin::CheckListHolder list;
    list.assign(std::move(names), std::vector<std::uint8_t>(count, 1));

    // The first keystroke after an import builds the index; timed on its own.
    tarvelin::SearchIndex index;
    const auto buildStart = Clock::now();
    tarvelin::searchChange(list, tarvelin::SearchText::fromUtf8("q"), index);
    const double buildMs =
        std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count();

    constexpr int rounds = 31;
    const Result end = keystrokes(list, &index, "zielkonto.e", rounds);
    const Result none = keystrokes(list, &index, "qqxqqx", rounds);
    const Result umlaut = keystrokes(list, &index, "\xC3\xBCqqx", rounds);
    const Result scanEnd = keystrokes(list, nullptr, "zielkonto.e", rounds);
    const Result scanNone = keystrokes(list, nullptr, "qqxqqx", rounds);

    std::printf("items: %zu, keystrokes timed per text: %d\n", count, rounds);
    std::printf("first keystroke after an import (builds the index): %.2f ms\n", buildMs);
    std::printf("index, found near the end (item %lld): median %.2f ms, max %.2f ms\n", end.found,
                end.medianMs, end.maxMs);
    std::printf("index, found nowhere:                  median %.2f ms, max %.2f ms\n",
                none.medianMs, none.maxMs);
    std::printf("index, non-ASCII, found nowhere:       median %.2f ms, max %.2f ms\n",
                umlaut.medianMs, umlaut.maxMs);
    std::printf("plain scan, found near the end:        median %.2f ms, max %.2f ms\n",
                scanEnd.medianMs, scanEnd.maxMs);
    std::printf("plain scan, found nowhere:             median %.2f ms, max %.2f ms\n",
                scanNone.medianMs, scanNone.maxMs);
    const bool ok = end.found == static_cast<long long>(nearEnd) && none.found == -1 &&
                    end.medianMs < 16.0 && none.medianMs < 16.0;
    std::printf("goal (median below 16 ms for both): %s\n", ok ? "met" : "MISSED");
    return ok ? 0 : 1;
}
