/*
 * Finds an entry's attribute values by a name compared with strcasecmp, so ASCII case is ignored.
 */
#include "directory/DirectoryConnection.h"

#include <strings.h>

namespace tarvelin {

const std::vector<std::string>* DirectoryEntry::values(const std::string& name) const {
    // The first matching attribute wins if the entry holds a name twice.
    for (const Attribute& a : attributes)
        if (::strcasecmp(a.name.c_str(), name.c_str()) == 0)
            return &a.values;
    // readAccountFile treats this null as an entry without a name and skips it.
    return nullptr;
}

} // namespace tarvelin
