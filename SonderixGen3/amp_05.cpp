#include "amp_05.h"

#include "ovxcGenericNative.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcNonFiniteState.h"
#include "ovxcTube3Lanes.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_05";

// Fixed parts of the volume pot: 1 MOhm with a 170 pF bright capacitor.
constexpr float kPotResistance = 1000000.0f;
constexpr float kBrightCapacitor = 1.7e-10f;

// One row of the model's tube table: the values written after the type defaults; kKeep leaves a
// field at its default.
constexpr float kKeep = -1.0f;
struct TubeRow
{
    bool character;
    float vpp, trebleBoost, clipLimit, clipSoftness, cathodeResistor, cathodeCapacitor, plateLoad, gridResistor,
        attenuationDb;
    bool noCathodeCapacitor;
};

void writeRow(ovxcTubeRecord& r, const TubeRow& row)
{
    const auto set = [](ovxcRecordFloat& field, float value) {
        if (value != kKeep)
            field = value;
    };
    if (row.character)
        r.character = ovxcTubeNeutralCharacter;  // "No character", the default, written all the same
    r.secondSupplyFactor = 0.75f;
    set(r.supplyVoltage, row.vpp);
    set(r.cathodeTrebleBoost, row.trebleBoost);
    set(r.clipLimit, row.clipLimit);
    set(r.clipSoftness, row.clipSoftness);
    set(r.cathodeResistor, row.cathodeResistor);
    set(r.cathodeCapacitor, row.cathodeCapacitor);
    set(r.plateLoad, row.plateLoad);
    set(r.gridResistor, row.gridResistor);
    set(r.attenuationDb, row.attenuationDb);
    if (row.noCathodeCapacitor)
        r.noCathodeCapacitor = true;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
amp_05<tFLOAT, tQUALITYMODE>::amp_05(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_05<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    Amp05PresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIORecord);
    b.signalIORecord.nominalInputLevel = 1.0f;
    b.gainPot = 5.0f;
    b.drivePot = 4.0f;
    b.outputLevelDb = 0.0f;
    b.tonestackRecord.bass = 5.0f;
    b.tonestackRecord.middle = 5.0f;
    b.tonestackRecord.treble = 5.0f;
    b.tonestackRecord.knob4 = 0.0f;
    b.tonestackRecord.typeId = 1;  // "Tweed guitar"

    // "12AX7 / ECC83 Triode (Syl)" everywhere but the output stage.
    snd3AmpInputTube::setDefaultRecord(1, b.inputStageRecord);
    writeRow(b.inputStageRecord, {true, 310, kKeep, 1.0f, 0.0f, kKeep, 0.5f, kKeep, kKeep, -6.0f, false});
    Tube::setDefaultRecord(1, b.triode1Record);
    writeRow(b.triode1Record, {true, 290, kKeep, 1.0f, 1.0f, kKeep, 0.3f, kKeep, 220, -14.0f, false});
    Tube::setDefaultRecord(1, b.triode2Record);
    writeRow(b.triode2Record, {true, 283, 2.0f, 1.0f, 1.0f, kKeep, 0.5f, kKeep, 20, -20.0f, true});
    Tube::setDefaultRecord(1, b.triode3Record);
    writeRow(b.triode3Record, {true, 283, kKeep, 1.0f, 1.0f, kKeep, kKeep, kKeep, 20, -12.0f, false});
    Tube::setDefaultRecord(1, b.ltpPositiveRecord);
    writeRow(b.ltpPositiveRecord, {false, 380, kKeep, kKeep, 1.0f, 1.0f, 0.0f, 82, 27, 0.0f, true});
    Tube::setDefaultRecord(1, b.ltpNegativeRecord);
    writeRow(b.ltpNegativeRecord, {false, 380, kKeep, kKeep, 1.0f, 1.0f, 0.0f, 100, 27, 0.0f, true});
    Tube::setDefaultRecord(8, b.outputStageRecord);  // "EL84 Pentode"
    writeRow(b.outputStageRecord, {true, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, false});
    b.outputStageRecord.circuit = OVX_TUBE_PUSH_PULL;

    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(2, &b.supplyRecord);  // "Tube stiff"
    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformerRecord);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_05<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_05");
    Amp05PresetBlock& b = this->m_preset;
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);
    signalIO.prepare(rate, &b.signalIORecord);
    volumePot.setup(rate, tFLOAT(kPotResistance), tFLOAT(kBrightCapacitor), tFLOAT(snd3AmpKnob(b.gainPot) * 0.1f),
                    tFLOAT(-1), true, 0);
    outputShelf.setSampleRate(rate);
    outputShelf.setType(OVX_FILTER_LOW_SHELF);
    outputShelf.setFrequency(tFLOAT(kShelfFrequency));
    outputShelf.setGainDb(tFLOAT(kShelfGainDb));

    this->setFloat(OVX_PARAM_AMP_GAIN1, ovxCrackers::fixFloat(b.gainPot));
    this->setFloat(OVX_PARAM_AMP_OUTPUT, ovxCrackers::fixFloat(b.outputLevelDb));
    this->setFloat(OVX_PARAM_AMP_DRIVE, ovxCrackers::fixFloat(b.drivePot));

    tonestack.configure(rate, b.tonestackRecord);
    inputStage.configure(fs, &b.inputStageRecord);
    triode1.configure(fs, &b.triode1Record);
    triode2.configure(fs, &b.triode2Record);
    triode3.configure(fs, &b.triode3Record);
    powerSupply.configure(rate, &b.supplyRecord);
    powerSection().prepare(*this, powerSupply);
    // Configuring a stage clears its bias shift.
    for (auto& stage : biasShift)
        stage[0] = stage[1] = 0;
    anchorBiasedRest(triode2, biasedRest[0]);
    anchorBiasedRest(triode3, biasedRest[1]);
}

// Where the model's step reads a stage's tables at rest: (P1 + u - K) D and (u + P2 - K) D with
// u = P1 - K + g + B - O put a silent input at the inputs 2 P1 and P1 + P2. The plate leaves the
// step held less the values there.
template <typename tFLOAT, int tQUALITYMODE>
void amp_05<tFLOAT, tQUALITYMODE>::anchorBiasedRest(Tube& stage, BiasedRest& rest) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const double P1 = stage.m_bias[0][c], P2 = stage.m_bias[1][c];
        const tFLOAT inputs[2] = {tFLOAT(P1 + P1), tFLOAT(P1 + P2)};
        for (int t = 0; t < 2; ++t)
        {
            rest.anchor[t][c] = stage.m_tables.anchorAt(inputs[t]);
            rest.value[t][c] = stage.m_tables.lookupPosition(tFLOAT(rest.anchor[t][c].index), t);
        }
        // The cathode sections and the plate filters take the plate as this step holds it, not as
        // the stage's own step does: they start settled on its rest at full supply (within a table
        // step of 0), so the cathode value and the output start at their rest too.
        stage.settlePlateFilters(c, stage.m_tables.lookupNearRelative(rest.anchor[0][c].index, rest.anchor[0][c].offset, 0));
        stage.m_biasShift[c] = 0;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_05<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, tonestack, inputStage, triode1,
                             triode2, triode3, ltpPositive, ltpNegative, outputStage, powerSupply, transformer,
                             volumePot, outputShelf, biasShift);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT amp_05<tFLOAT, tQUALITYMODE>::processBiasedTriode(Tube& stage, const BiasedRest& rest, tFLOAT& B, tFLOAT x,
                                                        tFLOAT s, int c) noexcept
{
    // The grid side as the stage's own step runs it: input biquad, cathode shelf, Miller low pass.
    const tFLOAT g = stage.m_millerFilter[1].processFirstOrder(
        stage.m_bypassShelf.processFirstOrder(stage.m_preEmphasis[0].processBiquad(x, c), c), c);
    const tFLOAT K = stage.m_biasShift[c];  // the cathode value the stage keeps
    const tFLOAT vgk = stage.m_bias[0][c] - K + g;
    // The bias enters the first table twice and the second table with both biases: the biased
    // step of this model, hotter than the stage's own. Both tables are read at the same drive from
    // their rest positions.
    const tFLOAT drive = (g + B - K - K) * stage.m_tables.m_invStep;
    const tFLOAT t1 = stage.m_tables.lookupNearRelative(rest.anchor[0][c].index, rest.anchor[0][c].offset + drive, 0);
    const tFLOAT t2 = stage.m_tables.lookupNearRelative(rest.anchor[1][c].index, rest.anchor[1][c].offset + drive, 1);
    const tFLOAT plate = snd3AmpHold(t1 * s + t2 * (tFLOAT(1) - s));
    const tFLOAT y = snd3AmpHold(plate + (rest.value[0][c] * s + rest.value[1][c] * (tFLOAT(1) - s)));
    B = ovxFlushTiny((B + std::max(-vgk * stage.m_mu - y, tFLOAT(0)) * stage.m_factorOverMu) * stage.m_leakCoefficient);
    // The cathode sections and the plate filters high-pass the plate: they take it less its rest.
    stage.m_biasShift[c] =
        stage.m_bypassHighPass[0].processFirstOrder(stage.m_bypassLowPass[0].processFirstOrder(plate, c), c);
    tFLOAT z = stage.m_couplingFilter.processFirstOrder(plate, c);
    z = stage.m_deEmphasis[0].processBiquad(z, c);
    z = stage.m_airFilter.processBiquad(z, c);
    return -z;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_05<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT drive = driveGain;
    const tFLOAT level = outputGain;
    // The input stage and the volume pot run at full supply, a run ahead of the rest.
    const auto head = [&](tFLOAT x, int, int c) {
        const tFLOAT in = signalIO.processInput(x, c);
        const tFLOAT v = snd3AmpHold(snd3AmpInputStage(inputStage, in, c));
        return volumePot.process(v, c);
    };
    ovxcLongTailedPairLanes longTailedPair(ltpPositive);
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT w, int, int c) {
        tFLOAT s0, s1, s2;
        snd3AmpSupplyLevels(powerSupply, c, s0, s1, s2);
        const tFLOAT y1 = snd3AmpHold(triode1.process(w, s2, c));
        const tFLOAT y2 = snd3AmpHold(processBiasedTriode(triode2, biasedRest[0], biasShift[0][c], y1 * tFLOAT(0.03125), s1, c));
        const tFLOAT y3 = snd3AmpHold(processBiasedTriode(triode3, biasedRest[1], biasShift[1][c], y2, s1, c));
        const tFLOAT t = snd3AmpHold(tonestack.process(y3, c));
        tFLOAT plus, minus;
        longTailedPair.process(drive * t, tFLOAT(0), &plus, &minus, s1, c);
        const tFLOAT p = snd3AmpHold(outputStage.processPushPull(snd3AmpHold(plus), snd3AmpHold(minus), s0, c));
        const tFLOAT h = outputShelf.processFirstOrder(-p, c);
        // The output stage's load drains the supply first, then it recharges.
        powerSupply.processSample(h, c);
        powerSupply.recover(c);
        tFLOAT o = snd3AmpHold(transformer.process(h * tFLOAT(0.125), c, s0, nullptr));
        o = signalIO.processOutput(ovxFlushTiny(o * tFLOAT(4)), c);
        return static_cast<tFLOAT>(static_cast<double>(o * level) * 1.58);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_05<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    Amp05PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    if (knob >= 0)
    {
        snd3AmpSetToneKnob(block.tonestackRecord, tonestack, knob, f);
        return true;
    }
    switch (id)
    {
    case OVX_PARAM_AMP_GAIN1:
        block.gainPot = f;
        volumePot.setPosition10(tFLOAT(snd3AmpKnob(f)));
        this->reapplyOutputLevel(block.outputLevelDb);
        return true;
    case OVX_PARAM_AMP_DRIVE:
    {
        block.drivePot = f;
        const float d = snd3AmpKnob(f);
        driveGain = tFLOAT(0.1f * d);
        outputShelf.setGainDb(tFLOAT(kShelfGainDb - 0.5f * d));
        this->reapplyOutputLevel(block.outputLevelDb);
        return true;
    }
    case OVX_PARAM_AMP_OUTPUT_OLD:
    case OVX_PARAM_AMP_OUTPUT:
        block.outputLevelDb = f;
        outputGain = tFLOAT(snd3AmpOutputGain(f, kOutputOffsetDb, block.gainPot, kDbPerGainStep));
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_05<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    Amp05PresetBlock& block = this->m_preset;
    const int knob = snd3AmpToneKnob(id);
    float value;
    if (knob >= 0)
        value = snd3AmpToneField(block.tonestackRecord, knob);
    else
        switch (id)
        {
        case OVX_PARAM_AMP_GAIN1: value = block.gainPot; break;
        case OVX_PARAM_AMP_DRIVE: value = block.drivePot; break;
        case OVX_PARAM_AMP_OUTPUT_OLD:
        case OVX_PARAM_AMP_OUTPUT: value = block.outputLevelDb; break;
        default: return false;
        }
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_05<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    Amp05PresetBlock& b = this->m_preset;
    snd3AmpAddPreampPages(*dialog,
                          {{&b.inputStageRecord, "Input stage", &inputStage},
                           {&b.triode1Record, "Triode", &triode1},
                           {&b.triode2Record, "Triode", &triode2},
                           {&b.triode3Record, "Triode", &triode3}},
                          &b.tonestackRecord);
    powerSection().addSectionPages(
        *dialog, {&b.supplyRecord, &powerSupply, &b.transformerRecord, nullptr, &b.signalIORecord, &signalIO});
    return true;
}

template class amp_05<float, 0>;
template class amp_05<double, 1>;

void amp_05_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_05", amp_05, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_05", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
OVX_SUITE_EXCLUSION("amp_05", ovxSuiteCheck::startsAtRest, kOvxcSupplyChargesAtPrepareReason);
