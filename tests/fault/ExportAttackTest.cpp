// The export under attack, through the real tarvelin-batch: files planted in a shared sticky
// folder by another user who keeps reading them, symbolic links at either path, and paths that
// are the account file or the exceptions file.

#include "export/ExportTexts.h"
#include "fault/FaultSupport.h"
#include "messages/SharedTexts.h"
#include "platform/FileTexts.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/file.h>

namespace tarvelin {
namespace {

using testing::entries;
using testing::readAllFrom;
using testing::readFile;
using testing::statOf;
using testing::TempFolder;
using testing::unprivilegedUser;
using testing::writeFile;

constexpr uid_t root = 0;
// A second unprivileged account besides "nobody": the operator when the planter is nobody.
constexpr uid_t otherUser = 65533;

const std::string accounts = "anna;CN=Anna,OU=Staff,DC=corp\r\nbert;CN=Bert,OU=Staff,DC=corp\r\n";

struct BatchOutcome {
    int exitCode = -1;
    std::string err;
};

// Runs tarvelin-batch in `folder` as `uid` (root keeps its rights), standard output dropped.
BatchOutcome runBatch(const std::string& folder, uid_t uid, const std::vector<std::string>& args) {
    const testing::ChildOutcome child = testing::forkWithReport([&](int reportFd) {
        std::vector<const char*> argv{TARVELIN_BATCH_PATH};
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        argv.push_back(nullptr);
        // Opened while still root: the program's own folder may be closed to the other user
        // (a checkout below a private folder), its file is not.
        const int program = ::open(TARVELIN_BATCH_PATH, O_RDONLY | O_CLOEXEC);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(reportFd, STDERR_FILENO);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        if (uid != root &&
            (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(125);
        ::fexecve(program, const_cast<char* const*>(argv.data()), // NOLINT: fexecve's signature
                  environ);
        ::_exit(127);
    });
    return {child.exitCode, child.report};
}

std::string boxLine(const std::string& message) {
    return texts::failureBoxText(message) + "\n";
}

// Another user who opened both old files before the export and reads them after it.
class Reader {
public:
    Reader(const std::string& script, const std::string& list) {
        int ready[2];
        int go[2];
        int report[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0 ||
            ::pipe2(report, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        m_pid = ::fork();
        if (m_pid == 0) {
            std::string text;
            if (!testing::becomeUnprivileged()) {
                text = "cannot drop privileges";
                [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
            } else {
                const int held[] = {::open(script.c_str(), O_RDONLY | O_CLOEXEC),
                                    ::open(list.c_str(), O_RDONLY | O_CLOEXEC)};
                [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
                char byte = 0;
                n = ::read(go[0], &byte, 1);
                for (const int fd : held)
                    text += (fd < 0 ? std::string("not open") : readAllFrom(fd)) + "|";
                for (const std::string& path : {script, list}) {
                    const int again = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    text += again < 0 ? std::string("refused") : readAllFrom(again);
                    text += "|";
                }
            }
            [[maybe_unused]] const ssize_t n = ::write(report[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        ::close(report[1]);
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(ready[0], &byte, 1);
        ::close(ready[0]);
        m_go = go[1];
        m_report = report[0];
    }
    // What the held descriptors read, then what opening the paths anew gives, '|' after each.
    std::string readNow() {
        [[maybe_unused]] const ssize_t n = ::write(m_go, "g", 1);
        ::close(m_go);
        return testing::waitForChild(m_pid, m_report).report;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    int m_report = -1;
};

struct PlantCase {
    const char* label;
    mode_t folderMode;
    uid_t planter;
    mode_t plantedMode;
    uid_t exporter;
    const char* failure; // nullptr: the export succeeds
};

class PlantedOutputs : public ::testing::TestWithParam<PlantCase> {
protected:
    void SetUp() override {
        if (::geteuid() != root)
            GTEST_SKIP() << "needs root to act as other users";
    }
    TempFolder m_dir;
};

TEST_P(PlantedOutputs, NeverCarryTheNewPasswordsToAnotherUser) {
    const PlantCase& c = GetParam();
    const std::string shared = m_dir / "geteilt";
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    const std::string script = shared + "/skript.vbs";
    const std::string list = shared + "/skript.txt";
    const std::string planted = "planted by the other user\r\n";
    // The planter leaves both files behind as its own.
    const auto plant = testing::runInChild([&] {
        if (c.planter != root && !testing::becomeUnprivileged())
            return std::string("cannot drop privileges");
        writeFile(script, planted, c.plantedMode);
        writeFile(list, planted, c.plantedMode);
        return std::string("ok");
    });
    ASSERT_EQ(plant.report, "ok");
    const std::string accountFile = m_dir / "konten.txt";
    writeFile(accountFile, accounts);
    writeFile(m_dir / "ausnahmen.txt", "");
    ASSERT_EQ(::chown(accountFile.c_str(), c.exporter, c.exporter), 0);
    // The account file's own folder is the exporter's, so its rewrite goes by rename there and
    // only the shared folder is under attack.
    ASSERT_EQ(::chown(m_dir.path().c_str(), c.exporter, c.exporter), 0);
    const ino_t plantedInode = statOf(script).st_ino;

    Reader reader(script, list);
    const BatchOutcome run = runBatch(
        m_dir.path(), c.exporter,
        {"--exceptions", "ausnahmen.txt", "--replace-list", "konten.txt", "geteilt/skript.vbs"});
    const std::string read = reader.readNow();

    EXPECT_EQ(entries(shared), (std::vector<std::string>{"skript.txt", "skript.vbs"}))
        << "a new file was left behind";
    if (c.failure == nullptr) {
        EXPECT_EQ(run.exitCode, 0) << run.err;
        for (const std::string& path : {script, list}) {
            const struct stat st = statOf(path);
            EXPECT_EQ(st.st_uid, c.exporter) << path;
            EXPECT_EQ(st.st_mode & 07777, 0600u) << path;
            EXPECT_NE(readFile(path), planted) << path;
        }
        EXPECT_NE(statOf(script).st_ino, plantedInode);
        // The held descriptors still read the planted bytes; the new files are closed to them.
        EXPECT_EQ(read, planted + "|" + planted + "|refused|refused|");
    } else {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, boxLine(c.failure));
        EXPECT_EQ(readFile(script), planted);
        EXPECT_EQ(readFile(list), planted);
        EXPECT_EQ(statOf(script).st_ino, plantedInode);
        EXPECT_EQ(read, planted + "|" + planted + "|" + planted + "|" + planted + "|");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedOutputs,
    ::testing::Values(
        // Root replaces the planted files by its own; the planter's open files keep their
        // bytes, and the planter can open neither new file.
        PlantCase{"StickyFolderRootExports", 01777, unprivilegedUser, 0666, root, nullptr},
        // An ordinary operator may not replace another user's file in a sticky folder: the
        // export is refused and nothing is written through the planted files.
        PlantCase{"StickyFolderOtherUserExports", 01777, unprivilegedUser, 0666, otherUser,
                  "Dateizugriff verweigert"},
        // The operator's own old files, held open by a reader: the reader never sees the new
        // passwords through its descriptors.
        PlantCase{"OwnOldFilesHeldOpen", 0755, root, 0644, root, nullptr}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// ---------------------------------------------------------------------------------------------
// Symbolic links at either path

struct LinkCase {
    const char* label;
    const char* linkName; // in the output folder
    bool dangling;
};

class LinkAtOutputPath : public ::testing::TestWithParam<LinkCase> {
protected:
    TempFolder m_dir;
};

TEST_P(LinkAtOutputPath, IsRefusedWithNothingCreatedAnywhere) {
    const LinkCase& c = GetParam();
    const std::string out = m_dir / "ausgabe";
    const std::string elsewhere = m_dir / "anderswo";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    writeFile(elsewhere + "/ziel.txt", "fremde Datei\r\n");
    writeFile(m_dir / "konten.txt", accounts);
    writeFile(m_dir / "ausnahmen.txt", "");
    const std::string link = out + "/" + c.linkName;
    const std::string target = elsewhere + (c.dangling ? "/fehlt.txt" : "/ziel.txt");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::vector<std::string> before = entries(out);

    const BatchOutcome run = runBatch(
        m_dir.path(), root,
        {"--exceptions", "ausnahmen.txt", "--replace-list", "konten.txt", "ausgabe/skript.vbs"});

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, boxLine(texts::outputIsLink("ausgabe/" + std::string(c.linkName))));
    EXPECT_EQ(entries(out), before);
    EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"ziel.txt"});
    EXPECT_EQ(readFile(elsewhere + "/ziel.txt"), "fremde Datei\r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkAtOutputPath,
                         ::testing::Values(LinkCase{"ScriptLink", "skript.vbs", false},
                                           LinkCase{"ScriptDanglingLink", "skript.vbs", true},
                                           LinkCase{"ListLink", "skript.txt", false},
                                           LinkCase{"ListDanglingLink", "skript.txt", true}),
                         [](const auto& testCase) { return std::string(testCase.param.label); });

// ---------------------------------------------------------------------------------------------
// The account file and the exceptions file

struct InputCase {
    const char* label;
    std::vector<std::string> args; // after --exceptions ausnahmen.txt, run in the folder
    std::string message;
};

class OutputOverInput : public ::testing::TestWithParam<InputCase> {
protected:
    TempFolder m_dir;
};

TEST_P(OutputOverInput, IsRefusedAndEveryFileStaysAsItWas) {
    const InputCase& c = GetParam();
    writeFile(m_dir / "konten.txt", accounts);
    writeFile(m_dir / "konten.csv", accounts);
    writeFile(m_dir / "ausnahmen.txt", "bert\r\n");
    ASSERT_EQ(::link((m_dir / "konten.txt").c_str(), (m_dir / "verweis.txt").c_str()), 0);
    ASSERT_EQ(::symlink("konten.txt", (m_dir / "link.txt").c_str()), 0);
    const std::vector<std::string> before = entries(m_dir.path());
    std::vector<std::string> args{"--exceptions", "ausnahmen.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const BatchOutcome run = runBatch(m_dir.path(), root, args);

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, boxLine(c.message));
    EXPECT_EQ(entries(m_dir.path()), before);
    EXPECT_EQ(readFile(m_dir / "konten.txt"), accounts);
    EXPECT_EQ(readFile(m_dir / "konten.csv"), accounts);
    EXPECT_EQ(readFile(m_dir / "ausnahmen.txt"), "bert\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputOverInput,
    ::testing::Values(InputCase{"ScriptIsTheAccountFile",
                                {"konten.csv", "konten.csv"},
                                texts::outputIsAccountFile("konten.csv")},
                      InputCase{"ListIsTheAccountFile",
                                {"--replace-list", "konten.txt", "konten.vbs"},
                                texts::outputIsAccountFile("konten.txt")},
                      InputCase{"ListIsAHardLinkOfTheAccountFile",
                                {"--replace-list", "konten.txt", "verweis.vbs"},
                                texts::outputIsAccountFile("verweis.txt")},
                      InputCase{"AccountFileThroughALink",
                                {"--replace-list", "link.txt", "konten.vbs"},
                                texts::outputIsAccountFile("konten.txt")},
                      InputCase{"ScriptIsTheExceptionsFile",
                                {"konten.csv", "ausnahmen.txt"},
                                texts::outputIsExceptionsFile("ausnahmen.txt")},
                      InputCase{"ListIsTheExceptionsFile",
                                {"--replace-list", "konten.csv", "ausnahmen.ps1"},
                                texts::outputIsExceptionsFile("ausnahmen.txt")}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Killed with SIGKILL while it writes the slips, an export leaves its new PDF (0600, with
// passwords) beside the path. The next export of the same paths removes such leftovers of its
// own, and nothing else: not another user's, not another output's, not a link, not an old file
// moved aside, not a new file that a live export holds.
class KilledExport : public ::testing::Test {
protected:
    static constexpr std::string_view newMarker = ".tarvelin-new-";

    KilledExport() {
        std::string text;
        for (int i = 0; i < 4000; ++i)
            text += "u" + std::to_string(i) + ";CN=Schüler " + std::to_string(i) +
                    ",OU=Klasse 7b,DC=schule,DC=test\r\n";
        writeFile(m_dir / "konten.txt", text);
        writeFile(m_dir / "leer.txt", "");
    }

    std::vector<std::string> args() const {
        return {"--exceptions", "leer.txt",   "--replace-list", "--handout",
                "pw.pdf",       "konten.txt", "pw.vbs"};
    }

    // Starts an export and kills it as soon as a new PDF of its own lies beside pw.pdf.
    void exportAndKillWhileWritingTheSlips() {
        std::set<std::string> before;
        for (const std::string& name : newFiles())
            before.insert(name);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<const char*> argv{TARVELIN_BATCH_PATH};
            const std::vector<std::string> a = args();
            for (const std::string& arg : a)
                argv.push_back(arg.c_str());
            argv.push_back(nullptr);
            const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (::chdir(m_dir.path().c_str()) == 0)
                ::execv(TARVELIN_BATCH_PATH, const_cast<char* const*>(argv.data())); // NOLINT
            ::_exit(127);
        }
        bool seen = false;
        for (int i = 0; i < 20'000 && !seen; ++i) {
            for (const std::string& name : newFiles())
                seen = seen || (name.starts_with(".pw.pdf") && before.count(name) == 0);
            if (!seen)
                ::usleep(500);
        }
        ::kill(pid, SIGKILL);
        const auto outcome = testing::waitForChild(pid, -1);
        ASSERT_TRUE(seen) << "no new PDF appeared";
        EXPECT_EQ(outcome.signal, SIGKILL) << "the export ended before the kill";
    }

    std::vector<std::string> newFiles() const {
        std::vector<std::string> names = testing::entriesWith(m_dir.path(), newMarker);
        std::erase_if(names,
                      [](const std::string& n) { return n.find(".tarvelin-old-") != n.npos; });
        return names;
    }

    TempFolder m_dir;
};

TEST_F(KilledExport, TheNextExportRemovesItsOwnLeftoversAndNothingElse) {
    ::chmod(m_dir.path().c_str(), 0777);
    const std::map<std::string, std::string> planted = {
        {".pw.txt.tarvelin-new-AAAAAA", "another user's"},
        {".andere.pdf.tarvelin-new-BBBBBB", "another output's"},
        {".pw.pdf.tarvelin-new-CCCCCC", "held by a live export"},
        {".pw.vbs.tarvelin-old-DDDDDD", "an old file moved aside"},
    };
    for (const auto& [name, text] : planted)
        writeFile(m_dir / name, text, 0600);
    ASSERT_EQ(::chown((m_dir / ".pw.txt.tarvelin-new-AAAAAA").c_str(), unprivilegedUser,
                      unprivilegedUser),
              0);
    ASSERT_EQ(::symlink("pw.vbs", (m_dir / ".pw.vbs.tarvelin-new-EEEEEE").c_str()), 0);
    const int live = ::open((m_dir / ".pw.pdf.tarvelin-new-CCCCCC").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    std::set<std::string> names{".pw.vbs.tarvelin-new-EEEEEE"};
    for (const auto& entry : planted)
        names.insert(entry.first);

    for (int kill = 0; kill < 3; ++kill)
        exportAndKillWhileWritingTheSlips();
    std::vector<std::string> left = newFiles();
    std::erase_if(left, [&](const std::string& n) { return names.count(n) != 0; });
    // One PDF of the last killed run: each run removed those of the runs before.
    EXPECT_EQ(left.size(), 1u) << ::testing::PrintToString(left);

    const BatchOutcome run = runBatch(m_dir.path(), root, args());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const std::string& name : newFiles())
        EXPECT_EQ(names.count(name), 1u) << name << " was left behind";
    for (const auto& [name, text] : planted)
        EXPECT_EQ(readFile(m_dir / name), text) << name;
    EXPECT_TRUE(S_ISLNK(statOf(m_dir / ".pw.vbs.tarvelin-new-EEEEEE").st_mode));
    ::close(live);
}

} // namespace
} // namespace tarvelin
