// The generation with enough ticked accounts to draw on several threads: the rows a serial run
// would give (only the draws differ), its failures in its order, and a scripted source that keeps
// the serial draws.

#include "accounts/AccountTexts.h"
#include "accounts/Collation.h"
#include "accounts/Generation.h"
#include "passwords/DirectoryPolicy.h"
#include "passwords/PasswordGenerator.h"
#include "platform/Failure.h"
#include "platform/SystemRandom.h"
#include "session/Session.h"
#include "support/MemoryFileSystem.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {
namespace {

using testing::MemoryFileSystem;

const std::string accounts = "/daten/konten.txt";
const std::string exceptionsFile = "/programm/ausnahmen.txt";
// Lines of the file; every seventh is unticked, which leaves enough ticked for several shares.
constexpr std::size_t lineCount = parallelGenerationRows * 3 / 2;
constexpr std::size_t untickedEvery = 7;

// Deterministic and without streams of its own: its draws must stay in the serial order.
class CountingRandom final : public RandomSource {
public:
    std::uint32_t below(std::uint32_t n) override {
        ++calls;
        return static_cast<std::uint32_t>(next++ % n);
    }
    std::uint64_t next = 0;
    std::uint64_t calls = 0;
};

std::string accountFile() {
    std::string file;
    char line[96];
    for (std::size_t i = 0; i < lineCount; ++i) {
        // Sorted as written; the DN's name token "Person" never occurs in a password.
        std::snprintf(line, sizeof line, "u%06zu%sCN=Person %06zu,OU=K,DC=t\r\n", i,
                      i % 2 == 0 ? "\t" : ";", i);
        file += line;
    }
    return file;
}

class ParallelGeneration : public ::testing::Test {
protected:
    ParallelGeneration() { import(accountFile()); }
    void import(std::string file) {
        files.put(accounts, std::move(file));
        files.put(exceptionsFile, "");
        ASSERT_EQ(session.beginImport(accounts), ImportOutcome::Ready);
        session.importAccountFile();
        ASSERT_EQ(session.lines().count(), lineCount);
        for (std::size_t i = 0; i < lineCount; i += untickedEvery)
            session.checkList().setTicked(i, false);
    }
    // The ticked lines' indices, in order: row r is ticked line r.
    std::vector<std::size_t> tickedLines() const {
        std::vector<std::size_t> ticked;
        for (std::size_t i = 0; i < lineCount; ++i)
            if (session.checkList().isTicked(i))
                ticked.push_back(i);
        return ticked;
    }
    GenerationSources sources() { return {accounts, session.lines(), session.checkList(), files}; }
    // Streams of the system's generator, as the session hands them out.
    StreamMakers streams() {
        return [this]() -> PasswordMaker {
            std::shared_ptr<RandomSource> stream = random.independent();
            return [stream] {
                return makePassword(PasswordSettings{}, *stream);
            };
        };
    }
    PasswordMaker serialMaker() {
        return [this] {
            return makePassword(PasswordSettings{}, random);
        };
    }
    std::string logonOfRow(std::size_t row) const {
        return std::string(textrules::splitLine(session.lines().item(tickedLines()[row])).logon);
    }

    MemoryFileSystem files;
    SystemByteSource randomBytes;
    BufferedRandom random{randomBytes};
    Collation collation = Collation::bytewise();
    Session session{{files, collation, random, exceptionsFile}};
};

struct SettingsCase {
    const char* name;
    PasswordSettings settings;
    bool allDistinct; // the settings' passwords are too many for two rows to share one by chance
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelRows : public ParallelGeneration,
                     public ::testing::WithParamInterface<SettingsCase> {};

// Every ticked line gives its row in order, its cells referring to the imported text, with a
// password of the settings' form that the policy accepts; no share repeats another's draws.
TEST_P(ParallelRows, AreTheTickedLinesInOrderWithAcceptedPasswordsOfTheirOwn) {
    const SettingsCase& c = GetParam();
    session.generate(c.settings);
    const GridRows& rows = session.rows();
    const std::vector<std::size_t> ticked = tickedLines();
    ASSERT_GE(ticked.size(), parallelGenerationRows);
    ASSERT_EQ(rows.size(), ticked.size());
    const std::string_view text = *session.lines().sharedLines().text();
    std::set<std::string_view> passwords;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const textrules::LineParts parts = textrules::splitLine(session.lines().item(ticked[r]));
        const std::string_view logon = rows.cell(r, GridRows::logonColumn);
        const std::string_view password = rows.cell(r, GridRows::passwordColumn);
        const std::string_view dn = rows.cell(r, GridRows::dnColumn);
        ASSERT_EQ(logon, parts.logon) << r;
        ASSERT_EQ(dn, parts.dn) << r;
        ASSERT_TRUE(logon.data() >= text.data() &&
                    dn.data() + dn.size() <= text.data() + text.size())
            << "row " << r << " copies its cells";
        ASSERT_EQ(password.size(), static_cast<std::size_t>(c.settings.length) + 1) << r;
        ASSERT_TRUE(DirectoryPolicy::accepts(password, logon, dn)) << r;
        ASSERT_EQ(textrules::asciiUpper(password.front()) == password.front(), c.settings.capital);
        passwords.insert(password);
    }
    if (c.allDistinct)
        EXPECT_EQ(passwords.size(), rows.size()) << "two shares drew the same passwords";
    else
        EXPECT_GT(passwords.size(), rows.size() * 9 / 10) << "two shares drew the same passwords";
}

INSTANTIATE_TEST_SUITE_P(Settings, ParallelRows,
                         ::testing::Values(SettingsCase{"Standard", PasswordSettings{}, false},
                                           SettingsCase{"LongCapital", {24, 4, true}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A source without streams gives, through the same command, exactly the serial run's passwords
// from exactly the serial run's draws.
TEST_F(ParallelGeneration, AScriptedSourceKeepsTheSerialDraws) {
    CountingRandom scripted;
    Session scriptedSession{{files, collation, scripted, exceptionsFile}};
    ASSERT_EQ(scriptedSession.beginImport(accounts), ImportOutcome::Ready);
    scriptedSession.importAccountFile();
    for (std::size_t i = 0; i < lineCount; i += untickedEvery)
        scriptedSession.checkList().setTicked(i, false);
    const PasswordSettings settings{9, 3, true};
    scriptedSession.generate(settings);

    CountingRandom replay;
    const GridRows& rows = scriptedSession.rows();
    ASSERT_EQ(rows.size(), tickedLines().size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::string expected;
        do
            expected = makePassword(settings, replay);
        while (!DirectoryPolicy::accepts(expected, rows.cell(r, GridRows::logonColumn),
                                         rows.cell(r, GridRows::dnColumn)));
        ASSERT_EQ(rows.cell(r, GridRows::passwordColumn), expected) << r;
    }
    EXPECT_EQ(scripted.calls, replay.calls);
}

struct RefusedCase {
    const char* name;
    std::vector<std::size_t> rows; // rows whose every password the check refuses
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class ParallelRefusal : public ParallelGeneration,
                        public ::testing::WithParamInterface<RefusedCase> {};

// However the shares fall on the threads, the failure names the lowest refused row's logon.
TEST_P(ParallelRefusal, NamesTheLowestRowThatGaveUp) {
    std::set<std::string> refused;
    for (const std::size_t row : GetParam().rows)
        refused.insert(logonOfRow(row));
    const PasswordCheck accept = [&](std::string_view, std::string_view logon, std::string_view) {
        return refused.count(std::string(logon)) == 0;
    };
    const std::size_t lowest = *std::min_element(GetParam().rows.begin(), GetParam().rows.end());
    for (int run = 0; run < 3; ++run) {
        try {
            generatePasswords(sources(), serialMaker(), streams(), accept);
            FAIL() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::TooManyRedraws);
            EXPECT_EQ(f.message(), texts::tooManyRedraws(logonOfRow(lowest)));
        }
    }
}

constexpr std::size_t tickedRows = lineCount - (lineCount + untickedEvery - 1) / untickedEvery;

INSTANTIATE_TEST_SUITE_P(
    Rows, ParallelRefusal,
    ::testing::Values(RefusedCase{"First", {0}}, RefusedCase{"Last", {tickedRows - 1}},
                      RefusedCase{"LastAndFirstOfAnotherShare", {tickedRows - 1, tickedRows / 3}},
                      RefusedCase{"OneInEveryOtherShare",
                                  {tickedRows - 5, tickedRows / 2 + 7, tickedRows / 4, 1000}}),
    [](const auto& param) { return std::string(param.param.name); });

// On several threads too, a repeated account is reported after the draws: a later row that
// gives up comes first, and the repeat shows when every draw succeeds.
TEST_F(ParallelGeneration, ARepeatedAccountComesAfterTheDrawsFailure) {
    std::string file = accountFile();
    const std::string second = "u000002\t";
    file.replace(file.find(second), second.size(), "U000001\t"); // sorts before "u000001;"
    import(file);
    const std::string refused = logonOfRow(tickedRows - 1);
    const PasswordCheck accept = [&](std::string_view, std::string_view logon, std::string_view) {
        return logon != refused;
    };
    try {
        generatePasswords(sources(), serialMaker(), streams(), accept);
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::TooManyRedraws);
        EXPECT_EQ(f.message(), texts::tooManyRedraws(refused));
    }
    try {
        generatePasswords(sources(), serialMaker(), streams(), {});
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::DuplicateAccount);
        EXPECT_EQ(f.message(), texts::duplicateLogon("u000001"));
    }
}

struct OtherFailure {
    const char* name;
    FailureCode code;
    // The check of the run and its stream makers (empty: the system's streams).
    std::function<PasswordCheck(const std::string& refusedLogon)> check;
    StreamMakers makers;
};

void PrintTo(const OtherFailure& c, std::ostream* os) {
    *os << c.name;
}

class ChangedFileFirst : public ParallelGeneration,
                         public ::testing::WithParamInterface<OtherFailure> {};

// A file changed since its import is what the run reports, whatever else went wrong beside it;
// with the file as imported the other failure shows.
TEST_P(ChangedFileFirst, WinsOverTheDrawsFailure) {
    const OtherFailure& c = GetParam();
    const PasswordCheck check = c.check(logonOfRow(tickedRows / 2));
    const StreamMakers makers = c.makers ? c.makers : streams();
    try {
        generatePasswords(sources(), serialMaker(), makers, check);
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), c.code);
    }
    files.put(accounts, files.bytes(accounts) + "zz\tCN=zz\r\n");
    try {
        generatePasswords(sources(), serialMaker(), makers, check);
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::AccountsChanged);
        EXPECT_EQ(f.message(), texts::accountsChangedSinceImport(accounts));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ChangedFileFirst,
    ::testing::Values(OtherFailure{"TooManyRedraws",
                                   FailureCode::TooManyRedraws,
                                   [](const std::string& refusedLogon) -> PasswordCheck {
                                       return
                                           [refusedLogon](std::string_view, std::string_view logon,
                                                          std::string_view) {
                                               return logon != refusedLogon;
                                           };
                                   },
                                   {}},
                      OtherFailure{"RandomUnavailable", FailureCode::RandomUnavailable,
                                   [](const std::string&) -> PasswordCheck { return {}; },
                                   []() -> PasswordMaker {
                                       auto drawn = std::make_shared<int>(0);
                                       return [drawn]() -> std::string {
                                           if (++*drawn > 100)
                                               throw Failure(FailureCode::RandomUnavailable,
                                                             "kein Zufall");
                                           return "abc";
                                       };
                                   }}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace tarvelin
