// The handout slips of a school: accounts in classes (containers) of the same size, drawn as a
// PDF with cairo and Pango, each class's slips and then its class list, into memory and into a
// private file on the real file system (with its fsync). Goal: 10,000 slips in 40 classes with
// their lists no slower than 10,000 slips of one class without lists (the slips alone).
//
//   tarvelin_handout_bench [accounts 1000] [classes 1] [lists 1|0] [rounds 5] [FOLDER /tmp]

#include "accounts/GridRows.h"
#include "handout/Handout.h"
#include "platform/FileSystem.h"
#include "platform/PosixFileSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class MemoryOutput final : public tarvelin::OutputFile {
public:
    void write(std::string_view bytes) override { text.append(bytes); }
    void close() override {}
    std::string text;
};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int accounts = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int classes = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1);
    const bool lists = argc > 3 ? std::atoi(argv[3]) != 0 : true;
    const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 5);
    const std::string folder = argc > 5 ? argv[5] : "/tmp";

    // Names with umlauts and an escaped comma, passwords as the generator makes them; the
    // classes take turns, as an account file sorted by logon mixes them.
    tarvelin::GridRows rows;
    for (int i = 0; i < accounts; ++i) {
        const std::string n = std::to_string(i);
        rows.append("schueler" + n, "kuvaba#" + std::to_string(10 + i % 90),
                    "CN=Müller-Lüdenscheidt" + n + "\\, Jörg,OU=Klasse " +
                        std::to_string(i % classes + 1) + ",OU=Schüler,DC=schule");
    }
    const tarvelin::GridRows& grid = rows;
    tarvelin::HandoutOptions options{tarvelin::defaultOperatorLine(true), "16.12.2026"};
    options.mustChange = true;
    options.classLists = lists;

    std::vector<double> memory;
    std::vector<double> file;
    std::size_t bytes = 0;
    tarvelin::PosixFileSystem files;
    const std::string path =
        folder + "/tarvelin-handout-bench-" + std::to_string(getpid()) + ".pdf";
    for (int r = 0; r < rounds; ++r) {
        MemoryOutput out;
        const Clock::time_point start = Clock::now();
        tarvelin::writeHandout(grid, out, options);
        memory.push_back(millisecondsSince(start));
        bytes = out.text.size();

        const Clock::time_point fileStart = Clock::now();
        tarvelin::writeHandoutFile(files, path, grid, options, {},
                                   tarvelin::ExistingOutput::Replace);
        file.push_back(millisecondsSince(fileStart));
    }
    unlink(path.c_str());
    std::sort(memory.begin(), memory.end());
    std::sort(file.begin(), file.end());
    std::printf("%d slips in %d classes, %s class lists, %zu bytes of PDF\n", accounts, classes,
                lists ? "with" : "without", bytes);
    const auto report = [&](const char* what, const std::vector<double>& ms) {
        std::printf("%s median %.1f ms, best %.1f ms (%d rounds), %.3f ms a slip\n", what,
                    ms[ms.size() / 2], ms.front(), rounds, ms[ms.size() / 2] / accounts);
    };
    report("into memory: ", memory);
    report("private file:", file);
    return 0;
}
