/*
 * Completes the engine with what is particular to the product: the stock parameters, the module
 * catalogue and its categories, the accepted program tags and the contributor text. The
 * constructor fills the parameter tables and the destructor deletes the modules, while the two
 * load methods replace the empty ones of the middle layer and hand the engine's own lists to the
 * catalogue functions to fill.
 */
#include "Snd3Native_Nova.h"

#include "Snd3Catalogue.h"
#include "ovxStockParameters.h"
#include "ovxTrace.h"

#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/Snd3Native_Nova";
}

#define NOVA_SCOPE(method)                                                                           \
    ovxScopeTrace novaScope(kSource, __LINE__,                                                       \
                            tQUALITYMODE == 1 ? "Snd3Native_Nova<double, 1>::" method                \
                                              : "Snd3Native_Nova<float, 0>::" method)

template <typename tFLOAT, int tQUALITYMODE>
Snd3Native_Nova<tFLOAT, tQUALITYMODE>::Snd3Native_Nova(ovxFormatWrapper* host) : Snd3Native<tFLOAT, tQUALITYMODE>(host)
{
    NOVA_SCOPE("Snd3Native_Nova");
    // Both tables are filled together, after the base constructor has built them.
    initStockParameters(this->m_stockParameters, this->m_automatableParameters);
}

template <typename tFLOAT, int tQUALITYMODE>
Snd3Native_Nova<tFLOAT, tQUALITYMODE>::~Snd3Native_Nova()
{
    NOVA_SCOPE("~Snd3Native_Nova");
    // The modules go while the object is still the product engine, lock and members intact.
    this->deleteCurrentModules(this->m_paramMap, this->m_modules);
}

template <typename tFLOAT, int tQUALITYMODE>
wxString Snd3Native_Nova<tFLOAT, tQUALITYMODE>::getContributorCredits()
{
    return "Thanks to the players who lent us their ears, their amplifiers and their patience.";
}

template <typename tFLOAT, int tQUALITYMODE>
bool Snd3Native_Nova<tFLOAT, tQUALITYMODE>::isKnownChunkTag(const char* tag)
{
    if (tag == nullptr)
        return false;
    // At most four characters are compared, so "SX2a" followed by other data matches, while a
    // shorter string such as "SX2" fails at its terminator. Programs tagged "SX3a" are accepted
    // too, although getChunkTag gives "SX2a".
    return std::strncmp(tag, "SX2a", 4) == 0 || std::strncmp(tag, "SX3a", 4) == 0;
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native_Nova<tFLOAT, tQUALITYMODE>::LoadModuleCoreCategories()
{
    NOVA_SCOPE("LoadModuleCoreCategories");
    snd3RegisterCategories(this->m_moduleCategories);
    // The cast matches the %d in the format; a size_t passed there could have the wrong width.
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Loaded categories: %d", static_cast<int>(this->m_moduleCategories.size()));
}

template <typename tFLOAT, int tQUALITYMODE>
void Snd3Native_Nova<tFLOAT, tQUALITYMODE>::LoadModuleCoreList()
{
    NOVA_SCOPE("LoadModuleCoreList");
    snd3RegisterModules(this->m_moduleCoreList);
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Loaded module cores: %d", static_cast<int>(this->m_moduleCoreList.size()));
}

template class Snd3Native_Nova<float, 0>;
template class Snd3Native_Nova<double, 1>;
