#pragma once
// What the numbered amplifier models amp_06 to amp_10 share: the output level corrected for the
// volume knobs, the double-precision input stage of both engines, the normalisation of the
// negative-feedback loop and the supply ratio the stages read from their records.

#include "ovxCrackers.h"
#include "ovxTweakPages.h"
#include "ovxcSignalIO.h"
#include "ovxcModuleCore.h"
#include "ovxcPowerSupply.h"
#include "ovxcRecordFields.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTubeRecord.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

// The linear output gain of a model: e^((level - offset - 0.5 volume) / 8.656), level and volume
// already sanitised. The level is held to the engine's level range and the exponent below its
// ceiling, so no stored level or volume, however large, gives an infinite gain; the silent level
// gives 0.
inline float snd3AmpOutputGain(float levelDb, double offsetDb, float volume)
{
    const float level = ovxLimitLevelDb(levelDb);
    if (level == OVX_SILENT_DB)
        return 0.0f;
    const double d = static_cast<double>(level) - offsetDb - 0.5 * static_cast<double>(volume);
    const float held = static_cast<float>(std::clamp(d, -static_cast<double>(FLT_MAX),
                                                     static_cast<double>(OVX_LEVEL_CEILING_DB)));
    if (held == -FLT_MAX)
        return 0.0f;
    return expf(held / 8.656f);
}

// One sample of a model's input triode: the stage is ovxcTube35<double,1> in both engines, so the
// real-time engine widens its sample for it and narrows the result. Audio thread.
template <typename tFLOAT>
inline tFLOAT snd3AmpInputStage(ovxcTube35<double, 1>& stage, tFLOAT x, int channel) noexcept
{
    return static_cast<tFLOAT>(stage.processInputStage(static_cast<double>(x), channel));
}

// The voltage gain of a feedback loop's stages as a divisor: a product of exactly 0 counts as 1.
template <typename tFLOAT>
inline tFLOAT snd3AmpLoopGain(tFLOAT product) noexcept
{
    return product == tFLOAT(0) ? tFLOAT(1) : product;
}

// The supply's voltage ratio, written into byte 36 of each of the model's tube records before the
// stages are configured from them (a block saved after a prepare carries it). A supply's influence
// runs from 0 to 1, so its ratio from 1 to 0.5; a damaged record's ratio is held there, where the
// stages' sagged tables stay finite.
inline float snd3AmpVoltageRatio(Sn_ovxcPowerSupply& supply)
{
    return ovxcClampValue(supply.getVoltageRatio(), 0.5f, 1.0f);
}
inline void snd3AmpWriteVoltageRatio(Sn_ovxcPowerSupply& supply, std::initializer_list<ovxcTubeRecord*> records)
{
    const float ratio = snd3AmpVoltageRatio(supply);
    for (ovxcTubeRecord* record : records)
        record->secondSupplyFactor = ratio;
}

// The supply's sag depth for the output transformer, held to the influence's range 0..1.
inline float snd3AmpSagDepth(Sn_ovxcPowerSupply& supply)
{
    return ovxcClampValue(supply.getSagDepth(), 0.0f, 1.0f);
}

// The transformer record as a model configures its transformer from it: the share of the signal
// that bypasses the core held to 0..1 (the block keeps what it holds).
inline ovxcTransformerRecord snd3AmpTransformerForUse(const ovxcTransformerRecord& stored)
{
    ovxcTransformerRecord held = stored;
    held.directContribution = ovxcKnobValue(stored.directContribution, 0.0f, 1.0f);
    return held;
}

// A stored 0..10 knob as a model's gain stage uses it: sanitised and held to the knob's range.
inline float snd3AmpKnob(float stored)
{
    return ovxcKnobValue(stored, 0.0f, 10.0f);
}

// The feedback sample a model carries to its next sample. Stages whose damaged records give them
// more gain than the loop's normalisation knows of make the loop an oscillator whose swing doubles
// every few samples; held here (far beyond what any working amplifier feeds back), it stays a loud
// fault, never an overflow that would poison every memory after it. Audio thread.
template <typename tFLOAT>
inline tFLOAT snd3AmpHeldFeedback(tFLOAT x) noexcept
{
    constexpr tFLOAT kHeld = tFLOAT(10000);
    if (!(x >= -kHeld))
        return x != x ? tFLOAT(0) : -kHeld;
    return x <= kHeld ? x : kHeld;
}

// The power section that every model with a phase inverter shares: the long-tailed pair, the
// push-pull output stage and the output transformer, with the records they are configured from.
template <typename tFLOAT, int tQUALITYMODE>
struct snd3AmpPowerSection
{
    ovxcTube3<tFLOAT, tQUALITYMODE>& ltpPositive;
    ovxcTubeRecord& ltpPositiveRecord;
    ovxcTube3<tFLOAT, tQUALITYMODE>& ltpNegative;
    ovxcTubeRecord& ltpNegativeRecord;
    ovxcTube3<tFLOAT, tQUALITYMODE>& outputStage;
    ovxcTubeRecord& outputRecord;
    ovxcTransformer<tFLOAT, tQUALITYMODE>& transformer;
    const ovxcTransformerRecord& transformerRecord;

    // Configures the pair (bound at 16 kHz), the output stage and the transformer (scaled for a
    // single-ended stage, sagging with the supply) at the module's rate. Returns the loop's voltage
    // gain, output stage times both halves, a product of 0 counting as 1. Owner's prepare.
    tFLOAT prepare(Sn_miscCoreAccess& module, Sn_ovxcPowerSupply& supply)
    {
        ltpPositive.configure(module.getHostSampleRate(), &ltpPositiveRecord);
        ltpNegative.configure(module.getHostSampleRate(), &ltpNegativeRecord);
        ltpPositive.setupLongTailedPair(&ltpNegative, tFLOAT(16000));
        outputStage.configure(module.getHostSampleRate(), &outputRecord);
        transformer.configure(tFLOAT(module.getHostSampleRate()), snd3AmpTransformerForUse(transformerRecord),
                              outputRecord.circuit == OVX_TUBE_SINGLE_ENDED, snd3AmpSagDepth(supply));
        return snd3AmpLoopGain(outputStage.getGain() * (ltpPositive.getGain() + ltpNegative.getGain()));
    }

    // The tweak pages from the phase inverter on: an arrow, the pair, (another arrow,) the output
    // stage, each in a column of its own, then the row of whole-amplifier pages (the feedback page
    // only for a model with a feedback loop). GUI thread.
    template <typename tSUPPLY, typename tSIGNALIO>
    void addPages(tweakModuleDialog& dialog, ovxcPowerSupplyRecord& supplyRecord, tSUPPLY& supply,
                  ovxcTransformerRecord& transformerPage, float* feedback, ovxcSignalIORecord& signalRecord,
                  tSIGNALIO& signal, bool arrowBeforeOutput = false)
    {
        dialog.addPicture("tweak_arrow_right.png", wxString(), -1, -1);
        dialog.advanceColumn();
        dialog.addTube(&ltpPositiveRecord, "LTP (Positive input)", &ltpPositive, 0, 0);
        dialog.addTube(&ltpNegativeRecord, "LTP (Negative input)", &ltpNegative, 0, 0);
        dialog.advanceColumn();
        if (arrowBeforeOutput)
        {
            dialog.addPicture("tweak_arrow_right.png", wxString(), -1, -1);
            dialog.advanceColumn();
        }
        dialog.addTube(&outputRecord, "Output stage", &outputStage, 0, 0);
        dialog.advanceColumn();
        dialog.addPowerSupply(&supplyRecord, &supply);
        dialog.addTransformer(&transformerPage);
        if (feedback)
            dialog.addNFB(feedback);
        dialog.addSignalIO(&signalRecord, &signal);
    }
};
