// The window importing one large account file several times in a row, through its Import button
// on the real file system, on Qt's offscreen platform: for each import the resident memory
// before it, its peak (VmHWM, reset before each import), after it, and its time. Goal: no import
// after the first peaks above 1.2 times the first one, so a second file is never held beside
// the first one's lines.
//
//   tarvelin_window_import_bench [ACCOUNTS [IMPORTS [generate|search]]]
//
// ACCOUNTS defaults to 1,000,000 (83 MB), IMPORTS to 3; "generate" makes the passwords after
// the first import, so the table holds rows of the first file through the later imports;
// "search" types a name into the search field after each import, so its index is built.

#include "Main/Tfmain.h"
#include "accounts/Collation.h"
#include "gui/GuiFakes.h"
#include "gui/ImportPeak.h"
#include "platform/PosixFileSystem.h"
#include "support/Fakes.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

double mib(long long kib) {
    return static_cast<double>(kib) / 1024.0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::size_t accounts = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const int imports = argc > 2 ? std::stoi(argv[2]) : 3;
    const std::string mode = argc > 3 ? argv[3] : "";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);

    std::string folder = (std::filesystem::temp_directory_path() / "tarvelin-import-XXXXXX");
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return EXIT_FAILURE;
    }
    const std::string accountPath = folder + "/konten.txt";
    const std::string exceptionsPath = folder + "/ausnahmen.txt";
    writeAccountFile(accountPath, accounts, 42);
    { std::ofstream(exceptionsPath) << "Administrator\r\nGast\r\n"; }
    const auto fileBytes = std::filesystem::file_size(accountPath);

    FakeFileDialog open;
    FakeFileDialog save;
    RecordingMessageBoxes messages;
    RecordingFailureBox failures;
    PosixFileSystem files;
    ScriptedRandom random;
    FakeLauncher launcher;
    const Collation collation = Collation::fromEnvironment();
    Tfmain window(
        {open, save, messages, failures, files, random, launcher, collation, exceptionsPath});
    window.show();
    QApplication::processEvents();

    std::printf("%zu accounts, %.1f MB, collation %s\n", accounts,
                static_cast<double>(fileBytes) / 1e6, collation.usesLocale() ? "locale" : "bytes");
    std::printf("%-7s %10s %10s %10s %8s\n", "import", "before", "peak", "after", "s");
    double firstPeak = 0;
    double worst = 0;
    for (int round = 1; round <= imports; ++round) {
        const long long before = statusKiB("VmRSS");
        if (!resetPeak()) {
            std::fprintf(stderr, "the peak cannot be reset (/proc/self/clear_refs)\n");
            return EXIT_FAILURE;
        }
        open.willConfirm(accountPath);
        const auto start = std::chrono::steady_clock::now();
        window.findChild<QToolButton*>(QStringLiteral("go"))->click();
        QApplication::processEvents(); // the list view lays out the new items
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        const long long peak = statusKiB("VmHWM");
        std::printf("%-7d %7.1f MiB %6.1f MiB %6.1f MiB %8.2f\n", round, mib(before), mib(peak),
                    mib(statusKiB("VmRSS")), took.count());
        if (!failures.shown.empty()) {
            std::fprintf(stderr, "the import failed: %s\n", failures.shown.back().c_str());
            return EXIT_FAILURE;
        }
        if (mode == "search")
            window.findChild<QLineEdit*>(QStringLiteral("search"))
                ->setText(QString::number(round * 1000 + 7));
        if (round == 1) {
            firstPeak = mib(peak);
            if (mode == "generate")
                window.findChild<QToolButton*>(QStringLiteral("pwerstellen"))->click();
        } else if (mib(peak) > worst) {
            worst = mib(peak);
        }
    }
    if (imports > 1)
        std::printf("highest later peak / first peak: %.2f (goal: at most 1.20)\n",
                    worst / firstPeak);
    std::filesystem::remove_all(folder);
    return EXIT_SUCCESS;
}
