/*
 * Keeps one program-wide list that static entries append to and lookups scan from start to end.
 */
#include "ovxSuiteExclusions.h"

#include <cstring>

namespace
{
// Filled by the static entries of the module sources before main; only read afterwards.
std::vector<ovxSuiteExclusion>& registry()
{
    // Built on first call, so an entry constructed earlier than this file's own statics still
    // finds a live list.
    static std::vector<ovxSuiteExclusion> exclusions;
    return exclusions;
}
}  // namespace

ovxSuiteExclusionEntry::ovxSuiteExclusionEntry(const ovxSuiteExclusion& exclusion)
{
    registry().push_back(exclusion);
}

const std::vector<ovxSuiteExclusion>& ovxSuiteExclusions()
{
    return registry();
}

bool ovxIsExcludedFromSuite(const char* module, ovxSuiteCheck check, int parameterId)
{
    if (module == nullptr)
        return false;
    for (const ovxSuiteExclusion& e : registry())
    {
        if (e.check != check || e.module == nullptr || std::strcmp(e.module, module) != 0)
            continue;
        // A stored -1 covers every id, but a query with -1 misses an entry stored for 190.
        if (e.parameterId == -1 || e.parameterId == parameterId)
            return true;
    }
    return false;
}
