#pragma once
// The frame of the tube35 amplifier models (amp_velkorOpaline40, amp_ostrelPK12, amp_ostrelW15):
// a preset-block module of category "Amps" with one channel, its block between the core's guard
// words, the default cabinet it names for the editor, and the power-section arithmetic each model
// repeats: supply levels per channel, the negative-feedback coefficient and the knob tapers.
//
// Each model holds its stages by value and is torn down by its members' destructors in reverse
// order; the one thing a model owns through a pointer (a spring reverb's convolver) it frees with
// its reverb member.
//
// Threads: as the module core's. Helpers marked "audio thread" are allocation- and lock-free.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPowerSupply35.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcTapers.h"

#include <wx/string.h>

template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3Tube35Amp : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>;

    // Construction thread. The block starts all zero; the model writes its defaults.
    explicit snd3Tube35Amp(Sn_miscNativeAccess* engine) : Base(engine) { this->guardPresetBlock(); }

    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    int maxChannels() override { return 1; }
};

// A stored 0..10 knob as a log pot: logTaper(knob / 10, ratio) with the knob sanitised first (the
// taper holds the position to 0..1). Single precision, as the pots' tables are read.
inline float snd3Tube35Taper10(float storedKnob) noexcept
{
    return logTaper10(ovxCrackers::fixFloat(storedKnob) / 10.0f);
}
inline float snd3Tube35Taper30(float storedKnob) noexcept
{
    return logTaper30(ovxCrackers::fixFloat(storedKnob) / 10.0f);
}

// The level of supply node `node` as a stage of channel c sees it: 1 + (output - 1) x coupling,
// formed in double precision and rounded to the build's type. Audio thread.
template <typename tFLOAT, int tQUALITYMODE>
inline tFLOAT snd3Tube35SupplyLevel(const ovxcPowerSupply35<tFLOAT, tQUALITYMODE>& supply, int node, int c) noexcept
{
    return tFLOAT(1.0 + (double(supply.m_nodeFilters[node].y1[c]) - 1.0) * double(supply.m_nodeCoeff[node]));
}

// The negative-feedback coefficient of a power section: 0.9 over the loop's voltage gain (output
// stage times both phase-inverter halves, formed in single precision), times the stored amount. A
// loop gain of 0, or one that is not a finite number (a damaged tube record), counts as 1.
template <typename tFLOAT>
inline tFLOAT snd3Tube35FeedbackGain(float loopGain, float storedAmount) noexcept
{
    const float g = (loopGain == 0.0f || !snd3IsFinite(loopGain)) ? 1.0f : loopGain;
    return (tFLOAT(1) / tFLOAT(g)) * tFLOAT(0.9) * tFLOAT(ovxCrackers::fixFloat(storedAmount));
}
