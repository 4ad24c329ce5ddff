// The holders of the window and the one place that words a failure.

#include "accounts/CheckListHolder.h"
#include "messages/SharedTexts.h"
#include "platform/Failure.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace tarvelin {
namespace {

struct FullStopCase {
    std::string message;
    std::string shown;
};

class FailureBoxText : public ::testing::TestWithParam<FullStopCase> {};

// Each case's expected text shows the rule by the last byte: ':' (58), '?' (63), '/' (47) and the
// UTF-8 byte 0x9F of "ß" get a full stop, while '.' (46), '!' (33), ')' (41), ',' (44), '-' (45),
// space and '"' do not, and an empty message stays empty.
TEST_P(FailureBoxText, AppendsFullStopOnlyAfterBytesAbove46) {
    EXPECT_EQ(texts::failureBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FailureBoxText,
    ::testing::Values(FullStopCase{"Datei nicht gefunden", "Datei nicht gefunden."},
                      FullStopCase{"E/A-Fehler 28", "E/A-Fehler 28."},
                      FullStopCase{"Frage:", "Frage:."}, FullStopCase{"Frage?", "Frage?."},
                      FullStopCase{"schon.", "schon."}, FullStopCase{"Achtung!", "Achtung!"},
                      FullStopCase{"(x)", "(x)"}, FullStopCase{"a,", "a,"},
                      FullStopCase{"a-", "a-"}, FullStopCase{"a ", "a "},
                      FullStopCase{"\"a\"", "\"a\""}, FullStopCase{"/", "/."},
                      FullStopCase{"Gr\xC3\xB6\xC3\x9F", "Gr\xC3\xB6\xC3\x9F."},
                      FullStopCase{"", ""}));

struct ErrnoCase {
    int err;
    std::string path;
    std::string message;
};

class IoErrorText : public ::testing::TestWithParam<ErrnoCase> {};

// Only the message text is compared, so one errno may map to different words by path. ENOENT under
// the existing /tmp reads as a missing file, and under folders that are absent as an invalid name.
// ENOSPC and EIO keep their errno number in the text.
TEST_P(IoErrorText, MapsErrnoOntoTheFailureTable) {
    EXPECT_EQ(ioError(GetParam().err, GetParam().path).message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, IoErrorText,
    ::testing::Values(ErrnoCase{ENOENT, "/tmp/gibt-es-nicht.txt", "Datei nicht gefunden"},
                      ErrnoCase{ENOENT, "/gibt/es/nicht.txt", "Ungültiger Dateiname"},
                      ErrnoCase{ENOTDIR, "/etc/passwd/x", "Ungültiger Dateiname"},
                      ErrnoCase{EMFILE, "/tmp/x", "Zu viele geöffnete Dateien"},
                      ErrnoCase{ENFILE, "/tmp/x", "Zu viele geöffnete Dateien"},
                      ErrnoCase{EACCES, "/tmp/x", "Dateizugriff verweigert"},
                      ErrnoCase{EPERM, "/tmp/x", "Dateizugriff verweigert"},
                      ErrnoCase{EISDIR, "/tmp", "Dateizugriff verweigert"},
                      ErrnoCase{EROFS, "/tmp/x", "Dateizugriff verweigert"},
                      ErrnoCase{ENOSPC, "/tmp/x", "E/A-Fehler 28"},
                      ErrnoCase{EIO, "/tmp/x", "E/A-Fehler 5"}));

TEST(CheckListHolder, SelectingTheSelectedItemAgainIsNoChange) {
    struct Counter final : CheckListObserver {
        void itemsAboutToReset() override {}
        void itemsReset() override {}
        void tickChanged(std::size_t) override {}
        // Only selection notices are counted; the other callbacks are left empty so resets and
        // tick changes do not disturb the count.
        void selectionChanged(long long) override { ++selections; }
        int selections = 0;
    } counter;
    CheckListHolder list;
    list.assign({"a", "b"}, {1, 0});
    // The observer is attached after assign, so whatever assign reports is never counted.
    list.setObserver(&counter);
    list.select(1);
    list.select(1);
    EXPECT_EQ(counter.selections, 1);
    list.select(5); // out of range: ignored
    EXPECT_EQ(list.selected(), 1);
    // Clearing drops the selection back to -1, the value for "nothing selected".
    list.clear();
    EXPECT_EQ(list.selected(), -1);
}

// Counts the resets a holder tells its view of.
struct ResetCounter final : CheckListObserver {
    // Only itemsAboutToReset is counted, since a reset is what would make a view reload every row.
    void itemsAboutToReset() override { ++resets; }
    void itemsReset() override {}
    void tickChanged(std::size_t) override {}
    void selectionChanged(long long) override {}
    int resets = 0;
};

// Names read from shared lines read as the lines' names; copied, they stay the same, with their
// ticks and selection and no reset told to a view, and the lines are let go.
TEST(CheckListHolder, NamesReadFromLinesStayWhenCopiedAndLetTheLinesGo) {
    // The expected names follow the separator rule with trimming. " anna " becomes "anna", the
    // line "CN=B" has no tab or semicolon and so an empty name, and "bernd" ends at the tab.
    auto text = std::make_shared<const std::string>(" anna ;CN=A\r\nCN=B\r\nbernd\tCN=C\r\n");
    auto starts = std::make_shared<const SharedLines::Starts>(SharedLines::Starts{0, 13, 19, 32});
    // The weak pointer does not keep the text alive, so expired() shows whether the list still
    // holds it.
    const std::weak_ptr<const std::string> lines = text;
    ResetCounter resets;
    CheckListHolder list;
    // Both shared pointers are moved in, leaving the list as the only strong owner of the text.
    list.assign(SharedLines(std::move(text), std::move(starts)), {1, 0, 1});
    list.setObserver(&resets);
    list.select(2);
    const std::vector<std::string> names = {"anna", "", "bernd"};
    // The same checks run twice, first on names read from the lines and then after copyNames, to
    // show that the copy changes nothing a caller can see.
    for (const bool copied : {false, true}) {
        if (copied)
            list.copyNames();
        ASSERT_EQ(list.count(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(list.item(i), names[i]) << i << copied;
        EXPECT_TRUE(list.isTicked(0) && !list.isTicked(1) && list.isTicked(2)) << copied;
        EXPECT_EQ(list.selected(), 2);
        // The text is let go exactly when the names have been copied, and not before.
        EXPECT_EQ(lines.expired(), copied);
    }
    EXPECT_EQ(resets.resets, 0);
    // Appending after the copy must add a row without disturbing the copied names before it.
    list.append("carla"); // after the copies
    EXPECT_EQ(list.item(3), "carla");
    EXPECT_EQ(list.item(2), "bernd");
}

// Ticking every item at once replaces the ticks alone, told as one reset: names read from lines
// stay read from them.
TEST(CheckListHolder, AllTicksAtOnceKeepTheItemsAndTheirLines) {
    auto text = std::make_shared<const std::string>("anna;CN=A\r\nbernd;CN=B\r\n");
    const std::weak_ptr<const std::string> lines = text;
    CheckListHolder list;
    list.assign(SharedLines(std::move(text), std::make_shared<const SharedLines::Starts>(
                                                 SharedLines::Starts{0, 11, 24})),
                {1, 0});
    ResetCounter resets;
    list.setObserver(&resets);
    list.select(1);
    // Replacing the ticks drops the selection and is told as a single reset, while the names stay
    // read from the shared lines.
    list.replaceTicks({0, 1});
    EXPECT_EQ(resets.resets, 1);
    EXPECT_TRUE(!list.isTicked(0) && list.isTicked(1));
    EXPECT_EQ(list.selected(), -1);
    EXPECT_EQ(list.item(0), "anna");
    EXPECT_EQ(list.item(1), "bernd");
    EXPECT_FALSE(lines.expired()); // the list holds the only reference
}

} // namespace
} // namespace tarvelin
