#pragma once
// Clearing the memories of a stage that cannot recover by themselves: a NaN or an infinity, which
// once it reached a recursion stays in it for ever, and a value so huge that only an overload left
// it, which the next sample overflows again. An owner whose output went bad (the engine resets such
// a module) clears exactly those memories; every other memory is kept, so a stage that is merely
// prepared again continues from where it was.
//
// Owner's configuration (never during the same object's processing); no allocation.

#include "ovxcChorus.h"
#include "ovxcDelay.h"
#include "ovxcDiffInt.h"
#include "ovxcDiodeGate.h"
#include "ovxcGenfilter.h"
#include "ovxcHostSampleLag.h"
#include "ovxcModDelay.h"
#include "ovxcMovingMax.h"
#include "ovxcOversampler.h"
#include "ovxcPhaser.h"
#include "ovxcPowerSupply.h"
#include "ovxcPowerSupply35.h"
#include "ovxcSampleBuffer.h"
#include "ovxcSignalSplit.h"
#include "ovxcSimpleCompressor.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTremolo.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <cmath>

// Levels in play stay near full scale (plates and supplies: hundreds of volts); the largest memory in
// play, an integrator's sum at the mix-down engine's 768 kHz fed with a 30 Hz tone and a step of 100
// each, holds about 2.4e7. Past this, only an overload left it, and a reset stage that kept it would ring it
// out far above full scale (1e4 and more) for a tenth of a second or longer.
constexpr double kOvxcUnrecoverableMagnitude = 1e8;

// Not a number, infinite, or beyond any level a stage holds in play.
template <typename T>
bool ovxcCannotRecover(T value) noexcept
{
    return !(std::fabs(static_cast<double>(value)) <= kOvxcUnrecoverableMagnitude);
}

// A value that cannot recover by itself: zero it. Answers whether it did.
template <typename T>
bool ovxcClearNonFinite(T& value) noexcept
{
    if (!ovxcCannotRecover(value))
        return false;
    value = T(0);
    return true;
}

// The history of each channel slot that holds a value that cannot recover is zeroed whole.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    bool cleared = false;
    for (int c = 0; c < 2; ++c)
    {
        if (ovxcCannotRecover(filter.x1[c]) || ovxcCannotRecover(filter.x2[c]) || ovxcCannotRecover(filter.y1[c]) ||
            ovxcCannotRecover(filter.y2[c]))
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

// The values on their way back.
template <typename T>
bool ovxcClearNonFinite(ovxcHostSampleLag<T>& lag) noexcept
{
    return ovxcClearNonFinite(lag.m_values);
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
bool ovxcClearNonFinite(ovxcPowerSupply35<tFLOAT, tQUALITYMODE>& supply) noexcept
{
    const bool cleared = ovxcClearNonFinite(supply.m_consumptionFilter);
    return ovxcClearNonFinite(supply.m_nodeFilters) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcOversampler<tFLOAT, tQUALITYMODE>& oversampler) noexcept
{
    bool cleared = ovxcClearNonFinite(oversampler.m_upFilter);
    cleared = ovxcClearNonFinite(oversampler.m_downFilter) || cleared;
    for (auto* values : {&oversampler.m_prevInput, &oversampler.m_first, &oversampler.m_second, &oversampler.m_outA,
                         &oversampler.m_outB})
        cleared = ovxcClearNonFinite(*values) || cleared;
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
    cleared = ovxcClearNonFinite(tube.m_biasShift) || cleared;
    // A rest taken from a non-finite first sample would shift the plate filters' cleared histories
    // by it at the next configure: the rest is taken again from the next sample, as after a reset.
    bool restCleared = ovxcClearNonFinite(tube.m_restOutput);
    restCleared = ovxcClearNonFinite(tube.m_restRelative) || restCleared;
    restCleared = ovxcClearNonFinite(tube.m_plateHistoryShift) || restCleared;
    if (restCleared)
    {
        tube.m_restOutput = 0;
        tube.m_restRelative = 0;
        tube.m_plateHistoryShift[0] = tube.m_plateHistoryShift[1] = tube.m_plateHistoryShift[2] = 0;
        tube.m_plateHistoryHeld = false;
        tube.m_restOutputSet = false;
    }
    return restCleared || cleared;
}

// The samples of a ring (a delay line's storage) that are not finite.
template <typename T>
bool ovxcClearNonFinite(ovxcSampleBuffer<T>& ring) noexcept
{
    bool cleared = false;
    for (std::int32_t i = 0; i < ring.capacity; ++i)
        cleared = ovxcClearNonFinite(ring.data[i]) || cleared;
    return cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcDelayline<tFLOAT, tQUALITYMODE>& line) noexcept
{
    bool cleared = false;
    if (line.buffer)
        for (std::int32_t i = 0; i < line.capacity; ++i)
            cleared = ovxcClearNonFinite(line.buffer[i]) || cleared;
    return cleared;
}

// A window with a value that cannot recover is emptied (its maximum would hold it).
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcMovingMaximum<tFLOAT, tQUALITYMODE>& window) noexcept
{
    bool sound = !ovxcCannotRecover(window.maximum);
    for (std::int32_t k = 0; k < window.length && sound; ++k)
        sound = !ovxcCannotRecover(window.buffer[k]);
    if (sound)
        return false;
    window.clear();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcTube35<tFLOAT, tQUALITYMODE>& tube) noexcept
{
    bool cleared = false;
    for (auto* filter : {&tube.m_couplingFilter, &tube.m_preEmphasis, &tube.m_deEmphasis, &tube.m_bypassLowPass,
                         &tube.m_millerFilter, &tube.m_bypassHighPass, &tube.m_airFilter, &tube.m_biasShiftFilter})
        cleared = ovxcClearNonFinite(*filter) || cleared;
    return ovxcClearNonFinite(tube.m_biasShift) || cleared;
}

// The envelope and the gate's own state are the first-order memories of its two filters.
template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcDiodeGate<tFLOAT, tQUALITYMODE>& gate) noexcept
{
    const bool cleared = ovxcClearNonFinite(gate.m_envelopeFilter);
    return ovxcClearNonFinite(gate.m_gateFilter) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcChorus<tFLOAT, tQUALITYMODE>& voice) noexcept
{
    bool cleared = ovxcClearNonFinite(voice.delayBuffer);
    for (auto* filter : {&voice.coloring1, &voice.coloring2, &voice.coloring3})
        cleared = ovxcClearNonFinite(*filter) || cleared;
    return ovxcClearNonFinite(voice.tonestack) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcModDelay<tFLOAT, tQUALITYMODE>& voice) noexcept
{
    bool cleared = ovxcClearNonFinite(voice.m_rings);
    for (auto* filter : {&voice.m_inputLowPass, &voice.m_outputLowPass, &voice.m_blendLowPass,
                         &voice.m_levelDetector.m_highPass})
        cleared = ovxcClearNonFinite(*filter) || cleared;
    cleared = ovxcClearNonFinite(voice.m_levelDetector.m_previousPeak) || cleared;
    cleared = ovxcClearNonFinite(voice.m_levelDetector.m_windows) || cleared;
    cleared = ovxcClearNonFinite(voice.m_delayDifferentiator) || cleared;
    return ovxcClearNonFinite(voice.m_colourStage) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcTremolo<tFLOAT, tQUALITYMODE>& tremolo) noexcept
{
    bool cleared = ovxcClearNonFinite(tremolo.inputStage);
    cleared = ovxcClearNonFinite(tremolo.lfoStage) || cleared;
    return ovxcClearNonFinite(tremolo.highPass) || cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcPhaser<tFLOAT, tQUALITYMODE>& phaser) noexcept
{
    bool cleared = false;
    for (auto& stage : phaser.m_stages)
        cleared = ovxcClearNonFinite(stage) || cleared;
    cleared = ovxcClearNonFinite(phaser.m_feedbackMemory) || cleared;
    cleared = ovxcClearNonFinite(phaser.m_colourFilter) || cleared;
    for (auto& line : phaser.m_delayLines)
        if (line)
            cleared = ovxcClearNonFinite(*line) || cleared;
    return cleared;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ovxcClearNonFinite(ovxcSimpleCompressor<tFLOAT, tQUALITYMODE>& compressor) noexcept
{
    bool cleared = ovxcClearNonFinite(compressor.levelSmoother);
    return ovxcClearNonFinite(compressor.smoothedLevel) || cleared;
}

// Any number of stages at once; answers whether anything was cleared.
template <typename... tSTAGES>
bool ovxcClearNonFiniteStages(tSTAGES&... stages) noexcept
{
    // Every stage is cleared, so the answers are joined without short-circuiting.
    return ((ovxcClearNonFinite(stages) ? 1 : 0) | ...) != 0;
}
