#include "ped_tolbek.h"

#include "ovxCrackers.h"
#include "ovxStoredRecords.h"
#include "ovxTrace.h"
#include "ovxcFilterHistory.h"
#include "ovxcNonFiniteState.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"
#include "ovxcTapers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/ped_tolbek";

// (gain, Hz) pairs, falling gain.
constexpr float kCouplingHz[] = {10.0f, 570.0f, 9.0f, 500.0f, 8.0f, 400.0f, 7.0f, 280.0f, 5.0f, 200.0f, 0.0f, 150.0f};
constexpr float kInterStageHz[] = {10.0f, 3500.0f, 9.0f, 3000.0f, 8.0f, 2500.0f, 7.0f, 1800.0f,
                                   5.0f, 1600.0f, 0.0f, 1300.0f};

constexpr float kBias = 4.5f;      // both stages sit on half of their 9 V swing
constexpr float kRail = 9.0f;
constexpr float kSecondStageGain = 68.0f;
constexpr float kDryScale = 10.0f;
constexpr float kOutputOffsetDb = 19.0f;
// The input factor follows the gain beyond the knob's range (the first stage clips it anyway), but
// stays finite: a stored gain of 1e38 would otherwise make silence times infinity a NaN.
constexpr float kGainLimit = 1000.0f;

ovxcFilterRecord filterRecord(float frequency, float q, std::int32_t type)
{
    ovxcFilterRecord record;
    record.frequency = frequency;
    record.gainDb = 0.0f;
    record.q = q;
    record.levelDb = 0.0f;
    record.type = type;
    return record;
}
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
ped_tolbek<tFLOAT, tQUALITYMODE>::ped_tolbek(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_TOLBEK_DATA>(engine),
      preShapeFilter(1, 44100), interStageFilter(1, 44100), couplingFilter(1, 44100), postFilter(1, 44100),
      dcBlock(1, 44100), bandLimitA(1, 44100), bandLimitB(1, 44100), bandLimitC(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_tolbek<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PED_TOLBEK_DATA& block = this->m_preset;
    // Only the listed fields: the records' further bytes and the rest of the tone-stack record
    // keep what they hold.
    auto setRecord = [](ovxcFilterRecord& stored, const ovxcFilterRecord& values) {
        stored.frequency = values.frequency;
        stored.gainDb = values.gainDb;
        stored.q = values.q;
        stored.levelDb = values.levelDb;
        stored.type = values.type;
    };
    setRecord(block.preShape, filterRecord(723.0f, 0.5f, OVX_FILTER_HIGH_PASS));
    block.gain = 3.0f;
    setRecord(block.interStage, filterRecord(1023.0f, 0.5f, OVX_FILTER_LOW_PASS));
    setRecord(block.coupling, filterRecord(100.0f, 0.5f, OVX_FILTER_HIGH_PASS));
    setRecord(block.post, filterRecord(190.0f, 0.5f, OVX_FILTER_LOW_SHELF));
    setRecord(block.spare, filterRecord(783.0f, 0.5f, OVX_FILTER_HIGH_PASS));
    block.tonestack.bass = 5.0f;
    block.tonestack.middle = 5.0f;
    block.tonestack.treble = 5.0f;
    block.tonestack.typeId = 2;
    block.outputDb = 0.0f;
    block.mix = 100.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
float ped_tolbek<tFLOAT, tQUALITYMODE>::couplingCorner(float gain)
{
    return interpolateBreakpoints(kCouplingHz, gain);
}

template <typename tFLOAT, int tQUALITYMODE>
float ped_tolbek<tFLOAT, tQUALITYMODE>::interStageCorner(float gain)
{
    return interpolateBreakpoints(kInterStageHz, gain);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_tolbek<tFLOAT, tQUALITYMODE>::applyGain(float gain)
{
    inputFactor = static_cast<tFLOAT>(ovxcClampValue(gain, -kGainLimit, kGainLimit) * 6.4f);
    couplingFilter.setFrequency(tFLOAT(couplingCorner(gain)));
    interStageFilter.setFrequency(tFLOAT(interStageCorner(gain)));
    // A stored block may give the coupling filter a type that passes 0 Hz (a shelf, a low pass, an
    // equaliser): the bias would then hold the second stage at its rail, and the pedal would play
    // nothing at all. The band limit ahead of it passes the bias whole.
    couplingRest = static_cast<tFLOAT>(ovxcFirstOrderDcGain(couplingFilter) * double(kBias));
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_tolbek<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    PED_TOLBEK_DATA& block = this->m_preset;
    dialog->addGenfilter(&block.preShape, &preShapeFilter, 1, "Stage 1 pre-shape filter", 0);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog->advanceColumn();
    dialog->addTonestack(&block.tonestack, "Tonestack", 0, -1, -1);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog->advanceColumn();
    dialog->addGenfilter(&block.post, &postFilter, 1, "Post filter", 0);
    dialog->advanceColumn();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_tolbek<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "ped_tolbek<double, 1>::OnPrepare" : "ped_tolbek<float, 0>::OnPrepare");
    PED_TOLBEK_DATA& block = this->m_preset;
    const float gain = fixFloat(block.gain);
    const float output = fixFloat(block.outputDb);
    const float mix = fixFloat(block.mix);
    this->setFloat(OVX_PARAM_TOLBEK_GAIN_OLD, gain);
    this->setFloat(OVX_PARAM_TOLBEK_OUTPUT_OLD, output);
    this->setFloat(OVX_PARAM_TOLBEK_MIX_OLD, mix);

    const tFLOAT r = static_cast<tFLOAT>(this->getHostSampleRate());
    tonestack.configure(r, block.tonestack);
    const ovxcFilterRecord preShape = block.preShape.heldForUse();
    const ovxcFilterRecord interStage = block.interStage.heldForUse();
    const ovxcFilterRecord coupling = block.coupling.heldForUse();
    const ovxcFilterRecord post = block.post.heldForUse();
    // A filter whose type changed (a module preset loaded or reset while playing) starts from
    // silence.
    ovxcRedesign(preShapeFilter, [&](auto& f) { f.setFromRecord(r, &preShape); });
    ovxcRedesign(interStageFilter, [&](auto& f) { f.setFromRecord(r, &interStage); });
    ovxcRedesign(couplingFilter, [&](auto& f) { f.setFromRecord(r, &coupling); });
    ovxcRedesign(postFilter, [&](auto& f) { f.setFromRecord(r, &post); });
    // The two inter-stage corners follow the gain knob from the start, as after touching it: a
    // preset sounds the same before and after its gain is moved.
    applyGain(gain);

    dcBlock.initHighPass(r, tFLOAT(15), tFLOAT(0.5f));
    ovxcDiodeRecord diodeRecord;
    ovxcDiode<tFLOAT, tQUALITYMODE>::clearRecord(&diodeRecord);
    ovxcDiode<tFLOAT, tQUALITYMODE>::setDefaultRecord(8, &diodeRecord);
    diode.configure(r, &diodeRecord, true);
    bandLimitA.initLowPassAtThreeEighths(r);
    bandLimitB.initLowPassAtThreeEighths(r);
    bandLimitC.initLowPassAtThreeEighths(r);

    // Both stages rest on their bias: the filters that take it start settled on it, as after a long
    // silence, rather than stepped with it at the first sample (a 4.5 V step into the first stage's
    // low pass and the coupling filter, and the second stage's into the DC block: a thump at every
    // prepare, whatever the first note).
    for (int c = 0; c < 2; ++c)
    {
        const double coupled =
            ovxcSettleFirstOrder(couplingFilter, c, ovxcSettleBiquad(bandLimitA, c, kBias)) - double(couplingRest);
        const double shaped = ovxcSettleFirstOrder(interStageFilter, c, coupled);
        const double second = std::clamp(double(kSecondStageGain) * shaped + double(kBias), 0.0, double(kRail));
        ovxcSettleFirstOrder(dcBlock, c, second);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_tolbek<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(tonestack, preShapeFilter, interStageFilter, couplingFilter, postFilter, dcBlock,
                              bandLimitA, bandLimitB, bandLimitC);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_tolbek<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PED_TOLBEK_DATA& block = this->m_preset;
    const float v = fixFloat(value);
    switch (id)
    {
    case OVX_PARAM_TOLBEK_GAIN:
    case OVX_PARAM_TOLBEK_GAIN_OLD:
        block.gain = value;
        applyGain(v);
        return true;
    case OVX_PARAM_TOLBEK_OUTPUT:
    case OVX_PARAM_TOLBEK_OUTPUT_OLD:
    {
        block.outputDb = value;
        const float db = ovxcKnobLevelDb(value, -32.0f, 32.0f);
        outputFactor = static_cast<tFLOAT>(db == ovxSilenceDb ? 0.0f : ovxDbToLinear(db - kOutputOffsetDb));
        return true;
    }
    case OVX_PARAM_TOLBEK_BASS:
    case OVX_PARAM_TOLBEK_BASS_OLD:
        block.tonestack.bass = value;
        tonestack.setBass(tFLOAT(v));
        return true;
    case OVX_PARAM_TOLBEK_MID:
    case OVX_PARAM_TOLBEK_MID_OLD:
        block.tonestack.middle = value;
        tonestack.setMiddle(tFLOAT(v));
        return true;
    case OVX_PARAM_TOLBEK_TREBLE:
    case OVX_PARAM_TOLBEK_TREBLE_OLD:
        block.tonestack.treble = value;
        tonestack.setTreble(tFLOAT(v));
        return true;
    case OVX_PARAM_TOLBEK_MIX:
    case OVX_PARAM_TOLBEK_MIX_OLD:
        block.mix = value;
        ovxcMixShares(value, wet, dry);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_tolbek<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PED_TOLBEK_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_TOLBEK_GAIN:
    case OVX_PARAM_TOLBEK_GAIN_OLD: *f = fixFloat(block.gain); return true;
    case OVX_PARAM_TOLBEK_OUTPUT:
    case OVX_PARAM_TOLBEK_OUTPUT_OLD: *f = fixFloat(block.outputDb); return true;
    case OVX_PARAM_TOLBEK_BASS:
    case OVX_PARAM_TOLBEK_BASS_OLD: *f = fixFloat(block.tonestack.bass); return true;
    case OVX_PARAM_TOLBEK_MID:
    case OVX_PARAM_TOLBEK_MID_OLD: *f = fixFloat(block.tonestack.middle); return true;
    case OVX_PARAM_TOLBEK_TREBLE:
    case OVX_PARAM_TOLBEK_TREBLE_OLD: *f = fixFloat(block.tonestack.treble); return true;
    case OVX_PARAM_TOLBEK_MIX:
    case OVX_PARAM_TOLBEK_MIX_OLD: *f = fixFloat(block.mix); return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_tolbek<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT bias = tFLOAT(kBias), rail = tFLOAT(kRail), zero = tFLOAT(0);
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* samples = buffers[c].data;
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT x = samples[i];
            // First stage: biased, clipped at both rails.
            const tFLOAT a = preShapeFilter.processFirstOrder(x * inputFactor, c);
            const tFLOAT b = std::max(std::min(a + bias, rail), zero);
            const tFLOAT d = bandLimitA.processBiquad(b, c);
            // The ungained input joins the first stage's output ahead of the coupling capacitor.
            const tFLOAT e = couplingFilter.processFirstOrder(d + x, c) - couplingRest;
            const tFLOAT f = interStageFilter.processFirstOrder(e, c);
            // Second stage: gain 68, the same rails.
            const tFLOAT h = std::max(std::min(tFLOAT(kSecondStageGain) * f + bias, rail), zero);
            const tFLOAT k = dcBlock.processFirstOrder(h, c);
            const tFLOAT o = bandLimitB.processBiquad(k, c);
            // The diode clipper inverts the signal.
            const tFLOAT v = -diode.process(o);
            const tFLOAT w = bandLimitC.processBiquad(v, c);
            const tFLOAT t = tonestack.process(w, c);
            const tFLOAT y = postFilter.processBiquad(t, c);
            samples[i] = (x * dry * tFLOAT(kDryScale) + y * wet) * outputFactor;
        }
    }
}

OVX_STORED_RECORD("ped_tolbek", ovxStoredRecordKind::tonestack, offsetof(PED_TOLBEK_DATA, tonestack));

void ped_tolbek_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("ped_tolbek", ped_tolbek, OVX_CATEGORY_STOMPBOXES);
}

template class ped_tolbek<float, 0>;
template class ped_tolbek<double, 1>;
