// The whole generation ("Passwörter erstellen") on a large account file, as the commands run it:
// the file read back and checked against the import, one password per ticked account drawn from
// the system's random source with the directory's refusals redrawn (DirectoryPolicy's quick
// check, as tarvelin-batch calls it), and the rows put into the table. In the same run, and on the
// same file, `LC_ALL=C sort -f FILE` is timed, which the generation must not be slower than. The
// import before each round is timed apart.
//
//   tarvelin_generation_bench [lines, default 1000000] [rounds, default 3] [ACCOUNT_FILE]
//
// Without ACCOUNT_FILE a realistic file is made in a temporary folder: mixed TAB and ";", CR LF
// and LF, some empty lines and lines without separator, about 80 bytes per line.

#include "accounts/AccountImport.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/Generation.h"
#include "accounts/GridRows.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "passwords/DirectoryPolicy.h"
#include "passwords/PasswordGenerator.h"
#include "platform/PosixFileSystem.h"
#include "platform/SystemRandom.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr long defaultLines = 1'000'000;
constexpr int defaultRounds = 3;

long argumentOr(int argc, char** argv, int index, long fallback) {
    if (argc <= index)
        return fallback;
    const long value = std::strtol(argv[index], nullptr, 10);
    return value > 0 ? value : fallback;
}

// The account lines of bench/batch_bench.sh: 1 % empty, 1 % without separator, 53 % with TAB,
// the rest with ";"; half of the line ends CR LF, half LF.
std::string makeAccounts(long lines) {
    static const std::array<const char*, 16> first = {
        "Anna", "Bernd", "Claudia", "Dieter", "Eva",   "Frank", "Gabi", "Hans",
        "Ines", "Jonas", "Karin",   "Lars",   "Maria", "Nils",  "Olga", "Paul"};
    static const std::array<const char*, 12> last = {"Mueller", "Schmidt",  "Schneider", "Fischer",
                                                     "Weber",   "Meyer",    "Wagner",    "Becker",
                                                     "Schulz",  "Hoffmann", "Koch",      "Richter"};
    static const std::array<const char*, 6> ou = {"Vertrieb",    "Lager",   "Verwaltung",
                                                  "Entwicklung", "Einkauf", "Personal"};
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 82);
    for (long i = 0; i < lines; ++i) {
        const double r = unit(rng);
        const std::string f = first[rng() % first.size()];
        const std::string l = last[rng() % last.size()];
        const std::string o = ou[rng() % ou.size()];
        std::string logon(1, static_cast<char>(f[0] - 'A' + 'a'));
        for (const char c : l)
            logon.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        logon += std::to_string(i); // logon names are unique in a directory, as the DNs are
        const std::string dn = "CN=" + f + " " + l + " " + std::to_string(i) + ",OU=" + o +
                               ",OU=Benutzer,DC=beispiel,DC=intern";
        if (r >= 0.55)
            text += logon + ";" + dn;
        else if (r >= 0.02)
            text += logon + "\t" + dn;
        else if (r >= 0.01)
            text += dn; // no separator; below 0.01 the line stays empty
        text += unit(rng) < 0.5 ? "\r\n" : "\n";
    }
    return text;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// `LC_ALL=C sort -f path` with its output thrown away, as the comparison the goal names.
double timeSort(const std::string& path) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string_view(*e).rfind("LC_ALL=", 0) != 0)
            env.emplace_back(*e);
    }
    env.emplace_back("LC_ALL=C");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string sortName = "sort";
    std::string fold = "-f";
    std::string file = path;
    std::array<char*, 4> argv = {sortName.data(), fold.data(), file.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int err = posix_spawnp(&pid, "sort", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        throw std::runtime_error("cannot start sort");
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("sort failed");
    return secondsSince(start);
}

struct Round {
    double import;
    double generation;
    double sort;
    int rows;
};

// One import of a fresh copy of the file, then the timed generation, then sort on the same file.
Round runRound(const std::string& path, const std::string& original,
               const std::string& exceptionsPath, tarvelin::RandomSource& random) {
    writeFile(path, original);
    tarvelin::PosixFileSystem files;
    const tarvelin::Collation collation = tarvelin::Collation::fromEnvironment();
    tarvelin::SortedLineList lines;
    tarvelin::LineList exceptions;
    tarvelin::CheckListHolder checkList;

    Round round{};
    auto start = Clock::now();
    if (tarvelin::startImport(files, path) == tarvelin::ImportStart::NotAFile)
        throw std::runtime_error("the account file is gone");
    const std::string noFormerFile;
    tarvelin::importAccounts(path, {lines, exceptions, checkList, noFormerFile},
                             {files, collation, exceptionsPath});
    round.import = secondsSince(start);
    if (checkList.count() != lines.count())
        throw std::runtime_error("the import did not complete");

    const tarvelin::PasswordSettings settings; // L = 7, D = 2, no capital
    start = Clock::now();
    // As the session draws: a stream of its own per share where the source has them.
    const tarvelin::StreamMakers streams = [&]() -> tarvelin::PasswordMaker {
        std::shared_ptr<tarvelin::RandomSource> stream = random.independent();
        if (!stream)
            return {};
        return [&settings, stream] {
            return tarvelin::makePassword(settings, *stream);
        };
    };
    const tarvelin::GridRows table = tarvelin::generatePasswords(
        {path, lines, checkList, files}, [&] { return tarvelin::makePassword(settings, random); },
        streams,
        [](std::string_view password, std::string_view logon, std::string_view dn) {
            return tarvelin::DirectoryPolicy::accepts(password, logon, dn);
        });
    round.generation = secondsSince(start);
    round.rows = static_cast<int>(table.size());

    round.sort = timeSort(path);
    return round;
}

} // namespace

int main(int argc, char** argv) {
    const long lines = argumentOr(argc, argv, 1, defaultLines);
    const int rounds = static_cast<int>(argumentOr(argc, argv, 2, defaultRounds));

    char folderTemplate[] = "/tmp/tarvelin-generation.XXXXXX";
    const char* folder = ::mkdtemp(folderTemplate);
    if (folder == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(folder) + "/konten.txt";
    const std::string exceptionsPath = std::string(folder) + "/ausnahmen.txt";
    int status = 0;
    try {
        const std::string original =
            argc > 3 ? tarvelin::PosixFileSystem().readWhole(argv[3]).bytes : makeAccounts(lines);
        writeFile(exceptionsPath, "Administrator\r\nGast\r\nkrbtgt\r\n");
        tarvelin::SystemByteSource bytes;
        tarvelin::BufferedRandom random(bytes);

        std::vector<Round> results;
        for (int r = 0; r < rounds; ++r) {
            const Round round = runRound(path, original, exceptionsPath, random);
            results.push_back(round);
            std::printf("round %d: import %.3f s, generation %.3f s (%d rows), sort -f %.3f s, "
                        "ratio %.2f\n",
                        r + 1, round.import, round.generation, round.rows, round.sort,
                        round.generation / round.sort);
        }
        const auto best = [&](auto field) {
            double value = field(results.front());
            for (const Round& round : results)
                value = std::min(value, field(round));
            return value;
        };
        const double generation = best([](const Round& r) { return r.generation; });
        const double sort = best([](const Round& r) { return r.sort; });
        std::printf("best of %d on %zu bytes: generation %.3f s, LC_ALL=C sort -f %.3f s, "
                    "ratio %.2f (goal <= 1.0)\n",
                    rounds, original.size(), generation, sort, generation / sort);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tarvelin_generation_bench: %s\n", e.what());
        status = 1;
    }
    ::unlink(path.c_str());
    ::unlink(exceptionsPath.c_str());
    ::rmdir(folder);
    return status;
}
