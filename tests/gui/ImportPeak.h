#pragma once

// The resident memory of this process as the kernel counts it, and a large account file of the
// batch benchmark's shape: what the window's memory test and benchmark measure imports with.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

namespace tarvelin::testing {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when it is not there.
inline long long statusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':')
            return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

// Puts the peak (VmHWM) back to what is resident now. False when the kernel refused, or the
// peak did not follow: a measure taken after it would then be the process's whole peak.
inline bool resetPeak() {
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        if (!clear)
            return false;
    }
    return statusKiB("VmHWM") <= statusKiB("VmRSS") + 1024;
}

// `accounts` lines as bench/batch_bench.sh makes them: unique logons, DNs in six OUs, 1 % empty
// lines, 1 % a DN alone, the rest split by TAB or semicolon, CR LF and LF mixed. The same seed
// gives the same file.
inline void writeAccountFile(const std::string& path, std::size_t accounts, std::uint32_t seed) {
    static constexpr std::string_view first[] = {
        "Anna", "Bernd", "Claudia", "Dieter", "Eva",   "Frank", "Gabi", "Hans",
        "Ines", "Jonas", "Karin",   "Lars",   "Maria", "Nils",  "Olga", "Paul"};
    static constexpr std::string_view last[] = {"Mueller", "Schmidt",  "Schneider", "Fischer",
                                                "Weber",   "Meyer",    "Wagner",    "Becker",
                                                "Schulz",  "Hoffmann", "Koch",      "Richter"};
    static constexpr std::string_view ou[] = {"Vertrieb",    "Lager",   "Verwaltung",
                                              "Entwicklung", "Einkauf", "Personal"};
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) {
        return static_cast<std::size_t>(random() % n);
    };
    std::ofstream out(path, std::ios::binary);
    std::string text;
    for (std::size_t i = 0; i < accounts; ++i) {
        const unsigned kind = static_cast<unsigned>(random() % 100);
        const std::string_view f = first[pick(std::size(first))];
        const std::string_view l = last[pick(std::size(last))];
        const std::string_view o = ou[pick(std::size(ou))];
        std::string logon(1, static_cast<char>(f[0] - 'A' + 'a'));
        for (const char c : l)
            logon += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        logon += std::to_string(i);
        std::string dn = "CN=";
        dn.append(f).append(" ").append(l).append(" ").append(std::to_string(i));
        dn.append(",OU=").append(o).append(",OU=Benutzer,DC=beispiel,DC=intern");
        if (kind == 0)
            text.clear();
        else if (kind == 1)
            text = dn;
        else
            text = logon + (kind < 55 ? '\t' : ';') + dn;
        text += random() % 2 == 0 ? "\r\n" : "\n";
        out << text;
    }
}

} // namespace tarvelin::testing
