// Times makePassword in bulk, as the generation calls it: default settings, BufferedRandom over
// the operating system's generator. Prints passwords per second for each round and the median.
//
//   tarvelin_password_bench [passwords per round, default 10000000] [rounds, default 5]

#include "passwords/PasswordGenerator.h"
#include "platform/SystemRandom.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr long defaultCount = 10'000'000;
constexpr int defaultRounds = 5;

long argumentOr(int argc, char** argv, int index, long fallback) {
    if (argc <= index)
        return fallback;
    const long value = std::strtol(argv[index], nullptr, 10);
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv) {
    const long count = argumentOr(argc, argv, 1, defaultCount);
    const int rounds = static_cast<int>(argumentOr(argc, argv, 2, defaultRounds));

    tarvelin::SystemByteSource source;
    tarvelin::BufferedRandom random(source);
    const tarvelin::PasswordSettings settings; // L = 7, D = 2, no capital

    // Consumed after timing so the compiler cannot drop the work.
    unsigned long checksum = 0;
    std::vector<double> rates;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (long i = 0; i < count; ++i) {
            const std::string password = tarvelin::makePassword(settings, random);
            checksum += static_cast<unsigned char>(password[password.size() / 2]);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        const double rate = static_cast<double>(count) / elapsed.count();
        rates.push_back(rate);
        std::printf("round %d: %ld passwords in %.3f s = %.0f passwords/s\n", round + 1, count,
                    elapsed.count(), rate);
    }
    std::sort(rates.begin(), rates.end());
    std::printf(
        "makePassword (L=%d, D=%d): median %.0f passwords/s over %d rounds (checksum %lu)\n",
        settings.length, settings.digits, rates[rates.size() / 2], rounds, checksum);
    return 0;
}
