// The handout slips for a large class list: 1,000 accounts (100 pages) drawn as a PDF with
// cairo and Pango, into memory and into a private file on the real file system (with its
// fsync). Goal: well under a second.
//
//   tarvelin_handout_bench [accounts, default 1000] [rounds, default 5] [FOLDER, default /tmp]

#include "accounts/Grid.h"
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
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string folder = argc > 3 ? argv[3] : "/tmp";

    // Names with umlauts and an escaped comma, passwords as the generator makes them.
    tarvelin::GridRows rows;
    for (int i = 0; i < accounts; ++i) {
        const std::string n = std::to_string(i);
        rows.append("schueler" + n, "kuvaba#" + std::to_string(10 + i % 90),
                    "CN=Müller-Lüdenscheidt" + n + "\\, Jörg,OU=Klasse,DC=schule");
    }
    tarvelin::Grid grid;
    grid.commitRows(std::move(rows));
    const tarvelin::HandoutOptions options{tarvelin::defaultOperatorLine(true), "16.12.2026"};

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
    std::printf("%d slips (%d pages), %zu bytes of PDF\n", accounts, (accounts + 9) / 10, bytes);
    std::printf("into memory:  median %.1f ms, best %.1f ms (%d rounds)\n",
                memory[memory.size() / 2], memory.front(), rounds);
    std::printf("private file: median %.1f ms, best %.1f ms (%d rounds)\n", file[file.size() / 2],
                file.front(), rounds);
    return 0;
}
