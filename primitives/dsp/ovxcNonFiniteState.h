#pragma once
// Clearing the memories of a stage that hold a NaN or an infinity. A non-finite value that once
// reached a recursion stays in it for ever, so an owner whose output went bad (the engine resets
// such a module) clears exactly those memories; every finite memory is kept, so a stage that is
// merely prepared again continues from where it was.
//
// Owner's configuration (never during the same object's processing); no allocation.

#include "ovxcDiffInt.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

#include <cmath>

// A value that cannot recover by itself: zero it. Answers whether it did.
template <typename T>
bool ovxcClearNonFinite(T& value) noexcept
{
    if (std::isfinite(static_cast<double>(value)))
        return false;
    value = T(0);
    return true;
}

// The history of each channel slot that holds a non-finite value is zeroed.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    bool cleared = false;
    for (int c = 0; c < 2; ++c)
    {
        const bool finite = std::isfinite(static_cast<double>(filter.x1[c])) && std::isfinite(static_cast<double>(filter.x2[c])) &&
                            std::isfinite(static_cast<double>(filter.y1[c])) && std::isfinite(static_cast<double>(filter.y2[c]));
        if (!finite)
        {
            filter.x1[c] = filter.x2[c] = filter.y1[c] = filter.y2[c] = tFLOAT(0);
            cleared = true;
        }
    }
    return cleared;
}

// Arrays of filters or values.
template <typename T, int n>
bool ovxcClearNonFinite(T (&items)[n]) noexcept
{
    bool cleared = false;
    for (T& item : items)
        cleared = ovxcClearNonFinite(item) || cleared;
    return cleared;
}

// The first `count` samples of a ring.
template <typename T>
bool ovxcClearNonFinite(T* samples, int count) noexcept
{
    bool cleared = false;
    for (int i = 0; i < count; ++i)
        cleared = ovxcClearNonFinite(samples[i]) || cleared;
    return cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcDiffint<tFLOAT, tQUALITYMODE>& d) noexcept
{
    bool cleared = ovxcClearNonFinite(d.highPass);
    cleared = ovxcClearNonFinite(d.lowPass) || cleared;
    cleared = ovxcClearNonFinite(d.previousInput) || cleared;
    return ovxcClearNonFinite(d.integratorState) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcTonestack<tFLOAT, tQUALITYMODE>& stack) noexcept
{
    bool cleared = false;
    for (auto& section : stack.sections)
    {
        cleared = ovxcClearNonFinite(section.first) || cleared;
        cleared = ovxcClearNonFinite(section.second) || cleared;
    }
    return cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcSignalSplit<tFLOAT, tQUALITYMODE>& split) noexcept
{
    return ovxcClearNonFinite(split.m_filter);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply) noexcept
{
    bool cleared = ovxcClearNonFinite(supply.m_loadFilters);
    cleared = ovxcClearNonFinite(supply.m_tapFilters) || cleared;
    for (auto& stage : supply.m_stageLevel)
        cleared = ovxcClearNonFinite(stage) || cleared;
    return cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcTransformer<tFLOAT, tQUALITYMODE>& transformer) noexcept
{
    bool cleared = ovxcClearNonFinite(transformer.m_fluxIntegrator);
    cleared = ovxcClearNonFinite(transformer.m_plainHighPass) || cleared;
    cleared = ovxcClearNonFinite(transformer.m_primaryFilter) || cleared;
    return ovxcClearNonFinite(transformer.m_secondaryFilter) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcTube3<tFLOAT, tQUALITYMODE>& tube) noexcept
{
    bool cleared = false;
    for (auto* filter : {&tube.m_couplingFilter, &tube.m_bypassShelf, &tube.m_airFilter, &tube.m_biasHighPass,
                         &tube.m_biasLowPass, &tube.m_biasShiftHighPass, &tube.m_slowLowPass, &tube.m_pairFilter})
        cleared = ovxcClearNonFinite(*filter) || cleared;
    cleared = ovxcClearNonFinite(tube.m_preEmphasis) || cleared;
    cleared = ovxcClearNonFinite(tube.m_deEmphasis) || cleared;
    cleared = ovxcClearNonFinite(tube.m_bypassLowPass) || cleared;
    cleared = ovxcClearNonFinite(tube.m_millerFilter) || cleared;
    cleared = ovxcClearNonFinite(tube.m_bypassHighPass) || cleared;
    cleared = ovxcClearNonFinite(tube.m_biasShiftLowPass) || cleared;
    cleared = ovxcClearNonFinite(tube.m_tiltShelf) || cleared;
    cleared = ovxcClearNonFinite(tube.m_decimationFilter) || cleared;
    cleared = ovxcClearNonFinite(tube.m_oversamplingState) || cleared;
    return ovxcClearNonFinite(tube.m_biasShift) || cleared;
}

// Any number of stages at once; answers whether anything was cleared.
template <typename... tSTAGES>
bool ovxcClearNonFiniteStages(tSTAGES&... stages) noexcept
{
    return (ovxcClearNonFinite(stages) | ...);
}
