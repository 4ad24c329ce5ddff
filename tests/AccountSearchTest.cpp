// searchChange on the CheckList holder: first item containing the text under ASCII folding.

#include "accounts/AccountSearch.h"

#include "accounts/CheckListHolder.h"
#include "reference/PlainSearch.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace tarvelin {
namespace {

struct Step {
    std::string typed;  // the whole text of `search` after the keystroke
    long long selected; // the selection after searchChange
};

struct SearchCase {
    const char* label;
    std::vector<std::string> items;
    std::vector<Step> steps;
};

class SelectionRecorder final : public CheckListObserver {
public:
    void itemsAboutToReset() override {}
    void itemsReset() override {}
    void tickChanged(std::size_t) override { ++tickChanges; }
    void selectionChanged(long long index) override { selections.push_back(index); }
    int tickChanges = 0;
    std::vector<long long> selections;
};

const std::vector<std::string> accounts = {"Administrator", "bschulz", "Schmidt"};

// Every case runs through the plain scan and through the index the window uses.
enum class Way { Scan, Index };

class SearchCases : public ::testing::TestWithParam<std::tuple<SearchCase, Way>> {};

TEST_P(SearchCases, SelectsTheFirstItemContainingTheText) {
    const auto& [searchCase, way] = GetParam();
    CheckListHolder list;
    const auto& items = searchCase.items;
    std::vector<std::uint8_t> ticks;
    for (std::size_t i = 0; i < items.size(); ++i)
        ticks.push_back(i % 2 == 0 ? 1 : 0);
    list.assign(items, ticks);
    SelectionRecorder recorder;
    list.setObserver(&recorder);
    SearchIndex index;

    for (const Step& step : searchCase.steps) {
        if (way == Way::Scan)
            reference::searchChange(list, SearchText::fromUtf8(step.typed));
        else
            searchChange(list, SearchText::fromUtf8(step.typed), index);
        EXPECT_EQ(list.selected(), step.selected) << "after typing \"" << step.typed << "\"";
    }
    // Searching never touches ticks, order or count.
    ASSERT_EQ(list.count(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(list.item(i), items[i]);
        EXPECT_EQ(list.isTicked(i), ticks[i] != 0);
    }
    EXPECT_EQ(recorder.tickChanges, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchCases,
    ::testing::Combine(
        ::testing::Values(
            SearchCase{"FirstContainingWins", accounts, {{"sch", 1}}},
            SearchCase{"UpperCaseTextFindsMixedName", accounts, {{"SCHM", 2}}},
            SearchCase{"BothSidesFolded", accounts, {{"adm", 0}}},
            SearchCase{"TypingMovesForwardAndBack",
                       accounts,
                       {{"s", 0}, {"sc", 1}, {"sch", 1}, {"schm", 2}, {"sch", 1}, {"s", 0}}},
            SearchCase{
                "DeletingTheTextKeepsTheSelection", accounts, {{"sch", 1}, {"sc", 1}, {"", 1}}},
            SearchCase{"UnmatchedLongerTextKeepsTheSelection",
                       accounts,
                       {{"schm", 2}, {"schmx", 2}, {"schmxy", 2}}},
            SearchCase{"NothingFoundNothingSelected", accounts, {{"zz", -1}, {"", -1}}},
            SearchCase{"TrailingBlankMustOccurInTheName",
                       {"Schmidt", "Anna Schmidt Berg"},
                       {{"schmidt", 0}, {"schmidt ", 1}}},
            SearchCase{"TextIsNotTrimmed", accounts, {{" adm", -1}}},
            SearchCase{
                "UmlautsAreNotFolded", {"M\xC3\x9CLLER", "m\xC3\xBCller"}, {{"\xC3\xBC", 1}}},
            SearchCase{"CapitalUmlautNotFoundByLowerOne", {"M\xC3\x9CLLER"}, {{"\xC3\xBC", -1}}},
            SearchCase{"Windows1252NameFoundByTypedUmlaut",
                       {"M\xDCLLER", "m\xFCller"}, // Windows exports: not valid UTF-8
                       {{"\xC3\xBC", 1},
                        {"\xC3\x9C"
                         "LL",
                         0}}},
            // A name that is not valid UTF-8 is searched in its Windows-1252 form only, even when
            // it holds the UTF-8 bytes of the text.
            SearchCase{"FormOfEachNameDecides", {"m\xC3\xBCller\xFF", "x\xFC"}, {{"\xC3\xBC", 1}}},
            SearchCase{"TextWithoutWindows1252FormSkipsSuchNames",
                       {"Gr\xF6\xDF", "Erd\xC5\x91s"}, // U+0151 has no Windows-1252 byte
                       {{"\xC5\x91", 1}}},
            SearchCase{"EmptyListFindsNothing", {}, {{"a", -1}}},
            SearchCase{"EmptyItemsFindNothing", {"", "", ""}, {{"a", -1}, {" ", -1}}},
            SearchCase{"NameShorterThanText", {"ab", "abc"}, {{"abc", 1}}},
            SearchCase{"MatchAtTheVeryEnd", {"xxxy", "xxyx"}, {{"xy", 0}, {"yx", 1}}},
            // The index lays names end to end: a text must not be found across two of them.
            SearchCase{"NoMatchAcrossTwoNames", {"ab", "cd", "bc"}, {{"bc", 2}, {"b\nc", 2}}},
            SearchCase{"Utf8HitInANonUtf8NameThenARealOne",
                       {"\xC3\xBC\xFF", "a\xC3\xBC"},
                       {{"\xC3\xBC", 1}}},
            SearchCase{"EarlierOfBothFormsWins", {"x\xFC", "y\xC3\xBC"}, {{"\xC3\xBC", 0}}}),
        ::testing::Values(Way::Scan, Way::Index)),
    [](const auto& testInfo) {
        return std::string(std::get<0>(testInfo.param).label) +
               (std::get<1>(testInfo.param) == Way::Scan ? "_Scan" : "_Index");
    });

TEST(SearchChange, ReselectingTheSelectedItemChangesNothing) {
    CheckListHolder list;
    list.assign(accounts, {0, 1, 1});
    SelectionRecorder recorder;
    list.setObserver(&recorder);
    // "sch" and "schu" both find bschulz: the view is told once, so it scrolls once.
    reference::searchChange(list, SearchText::fromUtf8("sch"));
    reference::searchChange(list, SearchText::fromUtf8("schu"));
    reference::searchChange(list, SearchText::fromUtf8("SCHULZ"));
    EXPECT_EQ(recorder.selections, std::vector<long long>{1});
}

TEST(SearchChange, FindsTheFirstOfManyMatchingItems) {
    CheckListHolder list;
    std::vector<std::string> items(10000, "user");
    items[7000] = "target";
    items[9000] = "target";
    list.assign(items, std::vector<std::uint8_t>(items.size(), 1));
    EXPECT_EQ(reference::findFirstItem(list, SearchText::fromUtf8("TARGET")), 7000);
    EXPECT_EQ(reference::findFirstItem(list, SearchText::fromUtf8("targets")), -1);
}

TEST(SearchIndex, FollowsTheItemsOnceInvalidated) {
    CheckListHolder list;
    list.assign({"alpha", "beta"}, {1, 1});
    SearchIndex index;
    EXPECT_EQ(index.find(list, SearchText::fromUtf8("beta")), 1);
    list.assign({"beta", "gamma"}, {1, 1}); // a new import with as many items
    index.invalidate();
    EXPECT_EQ(index.find(list, SearchText::fromUtf8("beta")), 0);
    EXPECT_EQ(index.find(list, SearchText::fromUtf8("alpha")), -1);
    list.assign({"x", "y", "alpha"}, {1, 1, 1}); // another count is noticed even without a call
    EXPECT_EQ(index.find(list, SearchText::fromUtf8("ALP")), 2);
}

TEST(SearchText, CarriesTheWindows1252FormWhereOneExists) {
    const SearchText umlaut = SearchText::fromUtf8("\xC3\xBC");
    ASSERT_TRUE(umlaut.cp1252.has_value());
    EXPECT_EQ(*umlaut.cp1252, "\xFC");
    EXPECT_FALSE(SearchText::fromUtf8("\xC5\x91").cp1252.has_value());
}

} // namespace
} // namespace tarvelin
