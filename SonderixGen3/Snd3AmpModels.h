#pragma once
// What the numbered amplifier models (amp_01 .. amp_10) share: their base class (category
// "Amps", one channel, the default cabinet that the editor puts after them), the parameter ids
// their panels drive, the model-side output-level law, the double-precision input triode that both
// engine builds run, the tone-control ids and the per-sample supply order.
//
// Denormal guard: every filter and stage result of these models passes ovxFlushTiny (a float whose
// exponent field is 0, a double whose exponent field is 0 or 1 becomes 0); the models apply it to
// their own intermediate values with the same function.
//
// Threads: as the module core's. The setters and the output law run under the engine lock (the
// parameter and prepare paths); the inline per-sample helpers on the audio thread, allocation-free.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxTweakPages.h"
#include "ovxcPowerSupply.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTube35Lanes.h"
#include "ovxcTubeRecord.h"

#include <wx/string.h>

#include <initializer_list>
#include <tuple>

class Sn_ovxcTube;
class tweakModuleDialog;
struct ovxcTransformerRecord;

// The impulse response, relative to the impulse folder, that follows a numbered amp into the chain
// when the option "auto select cabs" is on.
inline constexpr const char* kSnd3DefaultCabinetFile = "Default 4x12.ewav";

// Why the numbered amps leave the all-modules suite's damaged blocks to their own tests: a block
// with every field huge keeps every stage finite (each holds its record to finite ranges) but puts
// a dozen tube stages at their loudest at once, far above the engine's limit of 100 for a broken
// block; each amp's own table of damaged blocks checks finite output.
inline constexpr const char* kSnd3AmpHostileBlocksReason =
    "a block with every field huge holds each stage finite but drives a dozen tube stages at their loudest at "
    "once, far above the engine's limit of 100 for a broken block; the amp's own table of damaged blocks checks "
    "finite output";

// Parameter ids of the amp models (the engine's shared numbering). The first of each pair is the
// older id that programs and MIDI maps may still hold.
constexpr int OVX_PARAM_AMP_BASS_OLD = 1;
constexpr int OVX_PARAM_AMP_MID_OLD = 2;
constexpr int OVX_PARAM_AMP_TREBLE_OLD = 3;
constexpr int OVX_PARAM_AMP_CLEAN = 4;          // switch: clean voicing / channel
constexpr int OVX_PARAM_AMP_DRIVE = 23;         // power amp drive 0..10
constexpr int OVX_PARAM_AMP_OUTPUT_OLD = 28;    // output level, dB
constexpr int OVX_PARAM_AMP_GAIN1 = 106;
constexpr int OVX_PARAM_AMP_GAIN2 = 107;
constexpr int OVX_PARAM_AMP_GAIN3 = 108;
constexpr int OVX_PARAM_AMP_BLEND1 = 122;
constexpr int OVX_PARAM_AMP_BLEND2 = 123;
constexpr int OVX_PARAM_AMP_BLEND3 = 124;
constexpr int OVX_PARAM_AMP_PRESENCE_OLD = 199;
constexpr int OVX_PARAM_AMP_BASS = 244;
constexpr int OVX_PARAM_AMP_MID = 245;
constexpr int OVX_PARAM_AMP_TREBLE = 246;
constexpr int OVX_PARAM_AMP_PRESENCE = 247;
constexpr int OVX_PARAM_AMP_OUTPUT = 248;       // output level, dB

// The model-side output gain e^((level + offsetDb - dbPerGainStep x gain) / 8.656), the sum formed
// in double precision and narrowed, the exponential in single precision; 0 for the silent level.
// The level is held to the engine's level range and the gain knob to 0..10 (both sanitised first):
// inside the controls' ranges that changes nothing, and no stored value gives inf or NaN.
float snd3AmpOutputGain(float storedLevelDb, float offsetDb, float storedGainKnob = 0.0f,
                        float dbPerGainStep = 0.0f);

// e^((knob + offsetDb) / 8.656) in single precision for a stored 0..10 knob held to its range (a
// drive or gain that enters an exponent).
float snd3AmpKnobGain(float storedKnob, float offsetDb);

// A stored 0..10 knob as a stage uses it: sanitised and held to 0..10.
inline float snd3AmpKnob(float storedKnob) { return ovxcKnobValue(storedKnob, 0.0f, 10.0f); }

// The model's tone controls: 0 bass (ids 1, 244), 1 middle (2, 245), 2 treble (3, 246), -1 for any
// other id.
int snd3AmpToneKnob(int id) noexcept;

// The stored knob `knob` of a tone-stack record.
float& snd3AmpToneField(ovxcTonestackRecord& record, int knob) noexcept;

// A tone control set: the raw value into the block's record, the sanitised one into the stack's own
// copy, and the stack rebuilt at once. Under the engine lock.
template <typename tFLOAT, int tQUALITYMODE>
void snd3AmpSetToneKnob(ovxcTonestackRecord& stored, ovxcTonestack<tFLOAT, tQUALITYMODE>& stack, int knob,
                        float value)
{
    snd3AmpToneField(stored, knob) = value;
    const tFLOAT v = tFLOAT(ovxCrackers::fixFloat(value));
    if (knob == 0)
        stack.setBass(v);
    else if (knob == 1)
        stack.setMiddle(v);
    else
        stack.setTreble(v);
}

// First-order steps of the given filters in series on one sample of channel c, written out at
// compile time: a loop over a list of filters walks the list at every sample. Audio thread.
template <typename tFLOAT, typename... tFILTERS>
inline tFLOAT snd3FirstOrders(tFLOAT v, int c, tFILTERS&... filters) noexcept
{
    ((v = filters.processFirstOrder(v, c)), ...);
    return v;
}

// The same steps over a run of n samples of channel c in place, each filter's coefficients and
// history held in locals for the run and written back after it: a history kept in the filter
// would be stored and loaded again at every sample, and the processor's forwarding of a store
// to the next load adds more to each recursion than its own multiply and add. The results are
// those of n calls of snd3FirstOrders. Audio thread.
template <typename tFLOAT, typename... tFILTERS>
inline void snd3FirstOrdersRun(tFLOAT* x, int n, int c, tFILTERS&... filters) noexcept
{
    std::tuple locals{filters.firstOrderLocal(c)...};
    std::apply(
        [x, n](auto&... local) {
            for (int i = 0; i < n; ++i)
            {
                tFLOAT v = x[i];
                ((v = local.step(v)), ...);
                x[i] = v;
            }
        },
        locals);
    std::apply([c, &filters...](const auto&... local) { (filters.put(local, c), ...); }, locals);
}

// The input triode of every numbered amp: the double-precision stage in both builds. The real-time
// build widens the sample for it and narrows the result.
using snd3AmpInputTube = ovxcTube35<double, 1>;

template <typename tFLOAT>
inline tFLOAT snd3AmpInputStage(snd3AmpInputTube& stage, tFLOAT x, int channel) noexcept
{
    return static_cast<tFLOAT>(stage.processInputStage(static_cast<double>(x), channel));
}

// A first-generation tube stage's plate side (ovxcTube3::processFromGrid, its grid side given), and
// the same at twice the rate: one copy in the program with every step inside it inlined, for a
// model's sample loop that inlines all the rest ([[gnu::flatten]]) and calls these for its stages.
// Audio thread.
template <typename tTUBE, typename tFLOAT>
[[gnu::noinline, gnu::flatten]] tFLOAT snd3TubePlate(tTUBE& stage, tFLOAT v, tFLOAT s, int channel) noexcept
{
    return stage.processFromGrid(v, s, channel);
}
template <typename tTUBE, typename tFLOAT>
[[gnu::noinline, gnu::flatten]] tFLOAT snd3TubeOversampledPlate(tTUBE& stage, const typename tTUBE::OversampledGrid& grid,
                                                                tFLOAT s, int channel) noexcept
{
    return stage.processOversampledFromGrid(grid, s, channel);
}

// A stage's output as the next stage takes it: a tube stage never swings beyond its supply (at
// most 10 kV as the stages hold their records), so a value beyond ten times that comes only from a
// damaged record; held there (a NaN to 0), a chain of such stages cannot overflow into inf or NaN.
// Inside the range the signal passes unchanged. Audio thread.
inline constexpr double kSnd3AmpStageCeiling = 1e5;
template <typename tFLOAT>
inline tFLOAT snd3AmpHold(tFLOAT x) noexcept
{
    constexpr tFLOAT c = tFLOAT(kSnd3AmpStageCeiling);
    if (x <= c && x >= -c)
        return x;
    return x > tFLOAT(0) ? c : x < tFLOAT(0) ? -c : tFLOAT(0);
}

// Tube stages in series over a run x of n samples of channel slot c, in place: before(v, c) from
// the run's sample to the first stage's input, then each stage at full supply, its output held
// (snd3AmpHold), then between(k, v, c) from stage k's held output to the next stage's input. The
// bits of before over the whole run, then stage 0 over it, between(0, ...) over it, stage 1 and
// so on. As many stages as a 16-byte vector has lanes step side by side (ovxcTube35Lanes), each
// kSnd3AmpChainSkew samples behind the one before it, before() as far ahead of the first, so
// that their latency-bound loops overlap and a sample's way from one stage to the next has time
// to run; a stage left over steps alone. Audio thread; no allocation.
inline constexpr int kSnd3AmpChainSkew = 4;

template <int tSTAGES, typename tFLOAT, int tQUALITYMODE, typename tBEFORE, typename tBETWEEN>
[[gnu::flatten]] void snd3AmpTriodeGroup(ovxcTube35<tFLOAT, tQUALITYMODE>* const* stages, int first, tFLOAT* x, int n,
                                         int c, tBEFORE& before, tBETWEEN& between) noexcept
{
    constexpr int kSkew = kSnd3AmpChainSkew;
    // The group's first stage takes sample i where before() has taken sample i + kSkew.
    const auto lead = [&](int i) {
        if (i + kSkew < n)
            x[i + kSkew] = before(x[i + kSkew], c);
    };
    for (int j = 0; j < kSkew && j < n; ++j)
        x[j] = before(x[j], c);
    if constexpr (tSTAGES == 1)
    {
        ovxcTube35<tFLOAT, tQUALITYMODE>& stage = *stages[first];
        for (int i = 0; i < n; ++i)
        {
            lead(i);
            x[i] = snd3AmpHold(stage.process(x[i], tFLOAT(1), c));
        }
    }
    else
    {
        using Group = ovxcTube35Lanes<tFLOAT, tQUALITYMODE>;
        using Lanes = typename Group::Lanes;
        constexpr int kLead = (tSTAGES - 1) * kSkew;
        Group lanes;
        for (int k = 0; k < tSTAGES; ++k)
            lanes.take(*stages[first + k], c);
        const Lanes supply = ovxcLaneMath<tFLOAT>::all(tFLOAT(1));
        // Stage k takes sample i - k kSkew, in place: its input was written by stage k - 1's step
        // kSkew samples before, and nothing reads its output before stage k + 1's step.
        const auto finish = [&](int k, int j, tFLOAT y) {
            const tFLOAT v = snd3AmpHold(y);
            x[j] = k + 1 < tSTAGES ? between(first + k, v, c) : v;
        };
        // The samples where some stages have none yet, or none left: those stages keep still.
        const auto partial = [&](int from, int to) {
            for (int i = from; i < to; ++i)
            {
                lead(i);
                Lanes in{};
                int active = 0;
                for (int k = 0; k < tSTAGES; ++k)
                {
                    const int j = i - k * kSkew;
                    if (j >= 0 && j < n)
                    {
                        in[k] = x[j];
                        active |= 1 << k;
                    }
                }
                const Lanes y = lanes.step(in, supply, active);
                for (int k = 0; k < tSTAGES; ++k)
                {
                    const int j = i - k * kSkew;
                    if (j >= 0 && j < n)
                        finish(k, j, y[k]);
                }
            }
        };
        const int total = n + kLead;
        if (n <= kLead)
            partial(0, total);
        else
        {
            partial(0, kLead);
            for (int i = kLead; i < n; ++i)
            {
                lead(i);
                Lanes in{};
#pragma GCC unroll 4
                for (int k = 0; k < tSTAGES; ++k)
                    in[k] = x[i - k * kSkew];
                const Lanes y = lanes.step(in, supply);
#pragma GCC unroll 4
                for (int k = 0; k < tSTAGES; ++k)
                    finish(k, i - k * kSkew, y[k]);
            }
            partial(n, total);
        }
        lanes.put();
    }
}

template <typename tFLOAT, int tQUALITYMODE, typename tBEFORE, typename tBETWEEN>
void snd3AmpTriodeChain(ovxcTube35<tFLOAT, tQUALITYMODE>* const* stages, int count, tFLOAT* x, int n, int c,
                        tBEFORE&& before, tBETWEEN&& between) noexcept
{
    constexpr int kLanes = ovxcTube35Lanes<tFLOAT, tQUALITYMODE>::kLanes;
    for (int first = 0; first < count; first += kLanes)
    {
        const int m = count - first < kLanes ? count - first : kLanes;
        // Only the first group takes before(); the later ones start from the step between.
        const auto plain = [](tFLOAT v, int) { return v; };
        const auto group = [&](auto&& lead) {
            if (m == 1)
                snd3AmpTriodeGroup<1>(stages, first, x, n, c, lead, between);
            else if (m == 2)
                snd3AmpTriodeGroup<2>(stages, first, x, n, c, lead, between);
            else if constexpr (kLanes == 4)
            {
                if (m == 3)
                    snd3AmpTriodeGroup<3>(stages, first, x, n, c, lead, between);
                else
                    snd3AmpTriodeGroup<4>(stages, first, x, n, c, lead, between);
            }
        };
        if (first == 0)
            group(before);
        else
            group(plain);
        if (first + m < count)
            for (int i = 0; i < n; ++i)
                x[i] = between(first + m - 1, x[i], c);
    }
}

// The denormal guard on a filter's stored inputs and outputs of both channel slots (its sections
// guard their outputs themselves; an input history can still hold a subnormal). Audio thread.
template <typename tFLOAT, int tQUALITYMODE>
inline void snd3AmpFlushHistory(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        filter.x1[c] = ovxFlushTiny(filter.x1[c]);
        filter.x2[c] = ovxFlushTiny(filter.x2[c]);
        filter.y1[c] = ovxFlushTiny(filter.y1[c]);
        filter.y2[c] = ovxFlushTiny(filter.y2[c]);
    }
}

// The output transformer's x20 matching flag: the output tube's circuit is single ended.
inline bool snd3AmpSingleEnded(const ovxcTubeRecord& outputTube) noexcept
{
    return outputTube.circuit == OVX_TUBE_SINGLE_ENDED;
}

// The sag depth the output transformer takes from a supply, held to 0..1 (the supply's influence
// amount, which no editor sets beyond that range, scales the transformer's drive).
template <typename tFLOAT, int tQUALITYMODE>
inline float snd3AmpSagDepth(ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply)
{
    return ovxcClampValue(supply.getSagDepth(), 0.0f, 1.0f);
}

// The supply levels of one sample, nodes 0, 1 and 2 fetched in this order (each fetch above 0
// advances that node's filter once). Audio thread.
template <typename tFLOAT, int tQUALITYMODE>
inline void snd3AmpSupplyLevels(ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply, int channel, tFLOAT& s0, tFLOAT& s1,
                                tFLOAT& s2) noexcept
{
    s0 = supply.getStageSupply(0, channel);
    s1 = supply.getStageSupply(1, channel);
    s2 = supply.getStageSupply(2, channel);
}

// The tweak pages of an amp's preamp: each tube page in a column of its own, then an arrow, the
// tone stack and another arrow, each in the next column; the dialog's column ends one past the
// last arrow. GUI thread.
struct snd3AmpTubePage
{
    ovxcTubeRecord* record;
    const char* caption;
    Sn_ovxcTube* stage;
};
void snd3AmpAddPreampPages(tweakModuleDialog& dialog, std::initializer_list<snd3AmpTubePage> tubes,
                           ovxcTonestackRecord* tonestack);

// The dialog's row of whole-amplifier pages, in this order: the supply (its record and the supply
// built from it), the output transformer, the feedback amount (only for a model with a feedback
// loop) and the signal stage (its record and the stage). GUI thread.
struct snd3AmpWholeAmpPages
{
    ovxcPowerSupplyRecord* supplyRecord;
    Sn_ovxcPowerSupply* supply;
    ovxcTransformerRecord* transformer;
    float* feedback;  // null: no feedback page
    ovxcSignalIORecord* signalRecord;
    Sn_ovxcSignalIO* signal;
};
void snd3AmpAddWholeAmpPages(tweakModuleDialog& dialog, const snd3AmpWholeAmpPages& row);

// The tweak pages of an amp's power amp: the phase inverter's halves (none, or both) together in
// one column, (an arrow,) the output stage, each in a column of its own, then the row of
// whole-amplifier pages. GUI thread.
void snd3AmpAddPowerAmpPages(tweakModuleDialog& dialog, std::initializer_list<snd3AmpTubePage> phaseInverter,
                             const snd3AmpTubePage& outputStage, const snd3AmpWholeAmpPages& row,
                             bool arrowBeforeOutput = false);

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
inline void snd3AmpWriteVoltageRatio(Sn_ovxcPowerSupply& supply, std::initializer_list<ovxcTubeRecord*> records)
{
    const float ratio = ovxcClampValue(supply.getVoltageRatio(), 0.5f, 1.0f);
    for (ovxcTubeRecord* record : records)
        record->secondSupplyFactor = ratio;
}

// The transformer record as a model configures its transformer from it: the share of the signal
// that bypasses the core held to 0..1 (the block keeps what it holds).
inline ovxcTransformerRecord snd3AmpTransformerForUse(const ovxcTransformerRecord& stored)
{
    ovxcTransformerRecord held = stored;
    held.directContribution = ovxcKnobValue(stored.directContribution, 0.0f, 1.0f);
    return held;
}

// The power section of the numbered amps with a long-tailed-pair phase inverter (amp_03 and amp_05
// to amp_10): the pair, the push-pull output stage and the output transformer, with the records
// they are configured from.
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
    // single-ended stage, sagging with the supply, which the owner configured first) at the
    // module's rate. Returns the loop's voltage gain, output stage times both halves, each gain and
    // the product in the precision tLOOP, a product of 0 counting as 1. Owner's prepare.
    template <typename tLOOP = tFLOAT>
    tLOOP prepare(Sn_miscCoreAccess& module, ovxcPowerSupply<tFLOAT, tQUALITYMODE>& supply)
    {
        ltpPositive.configure(module.getHostSampleRate(), &ltpPositiveRecord);
        // Halves of one record (amp_09's): the second takes the first one's tables.
        ltpNegative.configure(module.getHostSampleRate(), &ltpNegativeRecord, &ltpPositive);
        ltpPositive.setupLongTailedPair(&ltpNegative, tFLOAT(16000));
        outputStage.configure(module.getHostSampleRate(), &outputRecord);
        transformer.configure(tFLOAT(module.getHostSampleRate()), snd3AmpTransformerForUse(transformerRecord),
                              snd3AmpSingleEnded(outputRecord), snd3AmpSagDepth(supply));
        return snd3AmpLoopGain(tLOOP(outputStage.getGain()) *
                               (tLOOP(ltpPositive.getGain()) + tLOOP(ltpNegative.getGain())));
    }

    // The tweak pages from the phase inverter on: the pair, (an arrow,) the output stage, then the
    // row of whole-amplifier pages (snd3AmpAddPowerAmpPages with the pair). GUI thread.
    void addSectionPages(tweakModuleDialog& dialog, const snd3AmpWholeAmpPages& row, bool arrowBeforeOutput = false)
    {
        snd3AmpAddPowerAmpPages(dialog,
                                {{&ltpPositiveRecord, "LTP (Positive input)", &ltpPositive},
                                 {&ltpNegativeRecord, "LTP (Negative input)", &ltpNegative}},
                                {&outputRecord, "Output stage", &outputStage}, row, arrowBeforeOutput);
    }

    // The same after an arrow in a column of its own, for a model whose preamp pages end at the tone
    // stack; the feedback page only for a model with a feedback loop. GUI thread.
    void addPages(tweakModuleDialog& dialog, ovxcPowerSupplyRecord& supplyRecord, Sn_ovxcPowerSupply& supply,
                  ovxcTransformerRecord& transformerPage, float* feedback, ovxcSignalIORecord& signalRecord,
                  Sn_ovxcSignalIO& signal, bool arrowBeforeOutput = false)
    {
        dialog.addPicture("tweak_arrow_right.png", wxString(), -1, -1);
        dialog.advanceColumn();
        addSectionPages(dialog, {&supplyRecord, &supply, &transformerPage, feedback, &signalRecord, &signal},
                        arrowBeforeOutput);
    }
};

// The base of the numbered amps: a preset-block module of category "Amps" with one channel and the
// default cabinet. The block is guarded by the core's guard words.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3NumberedAmp : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>;

    explicit snd3NumberedAmp(Sn_miscNativeAccess* engine) : Base(engine) { this->guardPresetBlock(); }

    int moduleCategory() override { return OVX_CATEGORY_AMPS; }
    int maxChannels() override { return 1; }
    wxString getDefaultCabinetFile() override { return kSnd3DefaultCabinetFile; }

protected:
    // Sends the stored output level, sanitised, through the model's own float setter (id 248), which
    // takes the engine lock again and recomputes the output gain. Under the engine lock.
    void reapplyOutputLevel(float storedLevelDb)
    {
        this->setFloat(OVX_PARAM_AMP_OUTPUT, ovxCrackers::fixFloat(storedLevelDb));
    }
};
