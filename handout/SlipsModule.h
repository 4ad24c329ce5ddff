#pragma once

#include <cstdint>

namespace tarvelin {

class GridRows;
class OutputFile;
struct HandoutOptions;

namespace handout {

// The module that draws the slips with cairo and Pango (slips/, loaded by writeHandout through
// platform/LoadedModule.h): a run that writes no slips never maps those libraries.
struct SlipsModule {
    static constexpr const char* fileName = "libtarvelin-slips.so";
    static constexpr const char* entry = "tarvelin_slips_module";
    // Raised whenever a member is added or a signature changes.
    static constexpr std::uint32_t currentVersion = 1;

    std::uint32_t version;
    // writeHandout of handout/Handout.h, with its contract.
    void (*writeHandout)(const GridRows& table, OutputFile& out, const HandoutOptions& options);
};

} // namespace handout
} // namespace tarvelin
