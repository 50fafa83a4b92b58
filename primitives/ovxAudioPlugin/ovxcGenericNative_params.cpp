// The parameter map (the MIDI map): one entry per mappable parameter of the chain's modules plus
// the engine parameters the user mapped, each naming its module by chain position. Every chain
// edit renumbers it and ends with verifyParamMap. Also the automatable-parameter queries.

#include "ovxcGenericNative.h"
#include "ovxcGenericNative_trace.h"

#include <algorithm>

#define OVX_ENGINE template <typename tFLOAT, int tQUALITYMODE>
#define OVX_NATIVE ovxcGenericNative<tFLOAT, tQUALITYMODE>

namespace
{
// Completion asks the modules about the first 300 ids only.
constexpr int kMappableIdLimit = 300;

// A new entry at the map's end.
void appendParamMapEntry(ovxParamMap& map, int moduleIndex, int parameterId, int statusType, int data1)
{
    map.push_back(PARAM_MAP_ENTRY{moduleIndex, parameterId, statusType, data1});
    OVX_GN_TRACE(OVX_LOG_VERBOSE, "Making parameter mappable. Module %d, Param %d.", moduleIndex, parameterId);
}
} // namespace

OVX_ENGINE void OVX_NATIVE::setParamMapEntry(int moduleIndex, int parameterId, int statusType, int data1)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    // An entry must name an engine parameter (negative index) or a module of the chain, and a
    // parameter of the table: everything that reads the map indexes with these values.
    if (moduleIndex >= getModuleCount() || !isStockParameterId(parameterId))
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "Refusing mapping of parameter %d in module %d: outside the chain or table",
                     parameterId, moduleIndex);
        return;
    }
    if (!ovxHasMappableRange(m_stockParameters[parameterId]))
    {
        OVX_GN_TRACE(OVX_LOG_WARNING, "Refusing mapping of parameter %d in module %d: it has no range",
                     parameterId, moduleIndex);
        return;
    }
    // A learned event is kept by its kind alone, so the mapping fires on every MIDI channel.
    if (statusType >= 0)
        statusType &= 0xF0;
    updateParamMapEntry(m_paramMap, m_modules, moduleIndex, parameterId, statusType, data1);
}

OVX_ENGINE void OVX_NATIVE::updateParamMapEntry(ovxParamMap& map, ModuleChain&, int moduleIndex, int parameterId,
                                                int statusType, int data1)
{
    for (PARAM_MAP_ENTRY& entry : map)
    {
        // Every negative index names the engine itself: a program may carry the chain header's
        // entries as -2 while its controls learn and clear as -1, and a second entry would keep
        // the old controller driving the level.
        const bool sameModule =
            entry.iModuleIndex == moduleIndex || (entry.iModuleIndex < 0 && moduleIndex < 0);
        if (sameModule && entry.iParameterId == parameterId)
        {
            entry.iStatus = statusType;
            entry.iData1 = data1;
            OVX_GN_TRACE(OVX_LOG_VERBOSE, "Updating mappable parameter. Module %d, Param %d.", moduleIndex,
                         parameterId);
            return;
        }
    }
    appendParamMapEntry(map, moduleIndex, parameterId, statusType, data1);
}

OVX_ENGINE void OVX_NATIVE::clearParamMap(ovxParamMap& map, ModuleChain&, int moduleIndex)
{
    OVX_GN_SCOPE("clearParamMap");
    if (moduleIndex == -1)
    {
        map.clear();
        return;
    }
    // The removed module's entries go; those behind it move down; the engine's own stay.
    std::erase_if(map, [moduleIndex](const PARAM_MAP_ENTRY& e) { return e.iModuleIndex == moduleIndex; });
    for (PARAM_MAP_ENTRY& entry : map)
        if (entry.iModuleIndex > moduleIndex)
            --entry.iModuleIndex;
}

OVX_ENGINE bool OVX_NATIVE::isParameterMappable(ModuleChain& chain, int moduleIndex, int parameterId)
{
    if (!isStockParameterId(parameterId) || moduleIndex >= static_cast<int>(chain.size()))
        return false;
    const STOCK_PARAMETER& record = m_stockParameters[parameterId];
    if (!ovxHasMappableRange(record))
        return false;

    // Only the answer counts; the values read are thrown away.
    bool b = false;
    int i = 0;
    float f = 0.0f;
    if (moduleIndex < 0)
    {
        switch (record.iType)
        {
        case OVX_PARAM_BOOL: return getBool(parameterId, &b);
        case OVX_PARAM_INT: return getInt(parameterId, &i);
        case OVX_PARAM_FLOAT: return getFloat(parameterId, &f);
        default: return false;
        }
    }
    Module* module = chain[static_cast<size_t>(moduleIndex)];
    switch (record.iType)
    {
    case OVX_PARAM_BOOL: return module->getBool(parameterId, &b);
    case OVX_PARAM_INT: return module->getInt(parameterId, &i);
    case OVX_PARAM_FLOAT: return module->getFloat(parameterId, &f);
    default: return false;
    }
}

OVX_ENGINE void OVX_NATIVE::addMappableParameters(ovxParamMap& map, ModuleChain& chain, int position)
{
    for (int id = 0; id < kMappableIdLimit; ++id)
        if (isParameterMappable(chain, position, id))
            updateParamMapEntry(map, chain, position, id, -1, -1);
}

OVX_ENGINE void OVX_NATIVE::insertParamMapEntries(ovxParamMap& map, ModuleChain& chain, int position)
{
    for (PARAM_MAP_ENTRY& entry : map)
        if (entry.iModuleIndex >= position)
            ++entry.iModuleIndex;
    addMappableParameters(map, chain, position);
}

OVX_ENGINE void OVX_NATIVE::moveParamMapEntries(ovxParamMap& map, int from, int to)
{
    for (PARAM_MAP_ENTRY& entry : map)
    {
        int& index = entry.iModuleIndex;
        if (index == from)
            index = to;
        else if (from < to && index > from && index <= to)
            --index;
        else if (from > to && index >= to && index < from)
            ++index;
    }
}

OVX_ENGINE void OVX_NATIVE::verifyParamMap(ovxParamMap& map, ModuleChain& chain)
{
    OVX_GN_SCOPE("verifyParamMap");
    const int count = static_cast<int>(chain.size());

    // Entries restored from a chunk, a bank or a host may point anywhere; those that name no module
    // of the chain or no parameter of the table are dropped rather than ever used as an index.
    std::erase_if(map,
                  [count](const PARAM_MAP_ENTRY& e)
                  {
                      if (e.iModuleIndex < count && isStockParameterId(e.iParameterId))
                          return false;
                      OVX_GN_TRACE(OVX_LOG_WARNING,
                                   "Mapping %d in module %d points outside the chain or the parameter table. Dropped.",
                                   e.iParameterId, e.iModuleIndex);
                      return true;
                  });

    for (const PARAM_MAP_ENTRY& entry : map)
        if (!isParameterMappable(chain, entry.iModuleIndex, entry.iParameterId))
            OVX_GN_TRACE(OVX_LOG_WARNING, "Mapping %d in module %d is no longer mappable. Old preset?",
                         entry.iParameterId, entry.iModuleIndex);

    // The completion appends, position by position and id by id, what the map lacks; which pairs
    // it holds is looked up in a table rather than by a search of the map for each, which made a
    // long chain's load take time by the square of its length. The table is kept (the callers
    // change the chain's map, under the engine lock) and grows only for a longer chain: a host
    // that reads the state on its audio thread has the map checked there.
    std::vector<bool>& held = m_paramMapHeld;
    held.assign(static_cast<std::size_t>(count) * kMappableIdLimit, false);
    const auto slot = [](int position, int id) {
        return static_cast<std::size_t>(position) * kMappableIdLimit + static_cast<std::size_t>(id);
    };
    for (const PARAM_MAP_ENTRY& entry : map)
        if (entry.iModuleIndex >= 0 && entry.iParameterId >= 0 && entry.iParameterId < kMappableIdLimit)
            held[slot(entry.iModuleIndex, entry.iParameterId)] = true;
    for (int position = 0; position < count; ++position)
        for (int id = 0; id < kMappableIdLimit; ++id)
            if (!held[slot(position, id)] && isParameterMappable(chain, position, id))
                appendParamMapEntry(map, position, id, -1, -1);
}

// ---- automatable parameters -------------------------------------------------------------------

OVX_ENGINE int OVX_NATIVE::getAutomatableParameterCount()
{
    return static_cast<int>(m_automatableParameters.size());
}

OVX_ENGINE STOCK_PARAMETER* OVX_NATIVE::getAutomatableParameter(int automationIndex)
{
    if (automationIndex < 0 || automationIndex >= getAutomatableParameterCount())
        return nullptr;
    return &m_stockParameters[m_automatableParameters[static_cast<size_t>(automationIndex)]];
}

template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
