// A module of another build: both entry points are there, but their table is of another layout
// (its version), so the loader must refuse it before it calls anything of it.

#include <cstdint>

namespace {

struct OtherTable {
    std::uint32_t version;
};
constexpr OtherTable otherTable{999};

} // namespace

extern "C" [[gnu::visibility("default")]] const void* tarvelin_slips_module() {
    return &otherTable;
}

extern "C" [[gnu::visibility("default")]] const void* tarvelin_ldap_module() {
    return &otherTable;
}
