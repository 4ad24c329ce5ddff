#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tarvelin {

// A part of the program that only some runs need (the slips with cairo and Pango, the directory
// connection with libldap and GnuTLS) is a module of its own, loaded on first use, so that a run
// that needs none of it never maps those libraries.
//
// The module is the file `fileName` in the folder modules/ beside the running executable as the
// kernel names it (links resolved: lib/tarvelin/modules/ when installed, the build's
// bin/modules/ in a build), never from a
// search path, the working directory or the environment, so no planted file can take its place.
// It is loaded once with every symbol bound at once and none of them shared with later loads, and
// never unloaded: objects it made live on. Its one C entry point `entry` returns its table of
// function pointers, whose first member is the version of the table's layout. Throws a Failure of
// code ModuleUnusable when the file is missing, no module, lacks the entry or gives another
// version; gives the table otherwise.
const void* loadModuleTable(const char* fileName, const char* entry, std::uint32_t version);

// The table `Table` of its module: Table names its file, entry and version (see
// loadModuleTable) and holds the version first.
template <class Table> const Table& loadModule() {
    static_assert(std::is_standard_layout_v<Table> && offsetof(Table, version) == 0 &&
                  std::is_same_v<decltype(Table::version), std::uint32_t>);
    return *static_cast<const Table*>(
        loadModuleTable(Table::fileName, Table::entry, Table::currentVersion));
}

} // namespace tarvelin
