#pragma once
// A three-channel tube head whose inner chain runs at twice the engine's rate: an input triode, a
// fork into channel 1 (a volume network), channel 2 (one triode behind a gain network with a
// plus/minus voicing) and channel 3 (two triodes), a common triode, one passive tone stack per
// channel, two more common triodes around an optional mid-cut filter group, a long-tailed-pair
// phase splitter, three push-pull output pairs on a four-node sagging supply, and the output
// transformer whose tap returns through a presence and deep network. Most tone filters follow
// their knobs through breakpoint tables. No cabinet; mono.

#include "Snd3AmpModels.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcOversampler.h"
#include "ovxcPowerSupply35.h"
#include "ovxcPushPullLanes.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 3232 bytes, little-endian. Switch words hold 2006 for on, 0 for off.
struct SarnikVostelPresetBlock
{
    std::int32_t channel;                   //    0 parameter 274: 0 channel 1, 1 channel 2, 2 channel 3
    float ch2Gain;                          //    4 parameter 107
    float ch3Gain;                          //    8 parameter 108
    float ch1Volume;                        //   12 parameter 106
    float ch2Volume;                        //   16 parameter 272
    float ch3Volume;                        //   20 parameter 273
    ovxcTubeRecord tubes[12];               //   24 T1A, T3A, T4A, T5A, T2A, T2B, T1B, P, N, pairs 1-3
    ovxcTonestackRecord tonestacks[3];      // 2184 channels 1, 2, 3
    ovxcPowerSupply35Record supply;         // 2628
    std::uint8_t reserved2704[32];          // 2704 carried unchanged
    float feedbackCoefficient;              // 2736 tweak page "Feedback loop (NFB)"
    float outputLevel;                      // 2740 parameters 28 and 248, dB
    ovxcTransformerRecord transformer;      // 2744
    ovxcSignalIORecord signalIO;            // 2820
    std::int32_t midcutSwitch;              // 3064 parameter 19
    float midcutLevel;                      // 3068 parameter 154
    float midcutIntensity;                  // 3072 parameter 155
    float master1;                          // 3076 parameter 23
    float master2;                          // 3080 parameter 250
    std::int32_t masterSelect;              // 3084 parameter 21: on, master 2 is in use
    float presence;                         // 3088 parameter 247
    float deep;                             // 3092 parameter 261
    std::int32_t plusMinus;                 // 3096 parameter 20
    float presenceCapacitor;                // 3100 uF, tweak page "Presence cap (uF)"
    std::uint8_t reserved[128];             // 3104 carried unchanged
};
static_assert(sizeof(SarnikVostelPresetBlock) == 3232);
static_assert(offsetof(SarnikVostelPresetBlock, tubes) == 24);
static_assert(offsetof(SarnikVostelPresetBlock, tonestacks) == 2184);
static_assert(offsetof(SarnikVostelPresetBlock, supply) == 2628);
static_assert(offsetof(SarnikVostelPresetBlock, feedbackCoefficient) == 2736);
static_assert(offsetof(SarnikVostelPresetBlock, transformer) == 2744);
static_assert(offsetof(SarnikVostelPresetBlock, signalIO) == 2820);
static_assert(offsetof(SarnikVostelPresetBlock, midcutSwitch) == 3064);
static_assert(offsetof(SarnikVostelPresetBlock, presenceCapacitor) == 3100);

template <typename tFLOAT, int tQUALITYMODE>
class amp_sarnikVostel : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, SarnikVostelPresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Triode = ovxcTube35<tFLOAT, tQUALITYMODE>;

    // The tube records of the block, by stage.
    enum Tube : int
    {
        kT1A = 0, kT3A, kT4A, kT5A, kT2A, kT2B, kT1B, kSplitterP, kSplitterN, kPair1, kPair2, kPair3,
    };

    explicit amp_sarnikVostel(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_sarnikVostel)

    const char* moduleName() override { return "amp_sarnikVostel"; }
    wxString getDefaultCabinetFile() override { return "Velkor Collection/Larkmoor 4x12/U87 7in/Cone (d).ewav"; }

    // GUI thread: the pages of the model's parts, laid out as the signal runs.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; builds the stages' tables (allocates the first time), then re-sends
    // every stored parameter through the module's own setters.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: stores the value, then redesigns what depends on it.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The nine filter groups that follow the knobs, each recomputed whole from the block at the
    // stage rate then in force. Under the engine lock.
    void updateCh1VolumeFilters();
    void updateCh2GainFilters();
    void updateCh3GainFilters();
    void updateCh2VolumeFilters();
    void updateCh3VolumeFilters();
    void updateMidcutLevelFilters();
    void updateMidcutIntensityFilters();
    void updateMasterFilter();
    void updateFeedbackFilters();

    // Members in the model's order, public for tests and the tweak pages.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcPowerSupply35<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcOversampler<tFLOAT, tQUALITYMODE> oversampler;
    int channelSelect = 1;
    Triode phaseInverter[2];
    ovxcTube3<tFLOAT, tQUALITYMODE> powerTubes[3];
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestacks[3];
    tFLOAT outputGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    tFLOAT feedback[2] = {0, 0};
    tFLOAT feedbackGain = 0;
    snd3AmpInputTube inputStage;
    Triode gainStages[6];  // T3A, T4A, T5A, T2A, T2B, T1B
    Filter filters[41];

protected:
    void writeDefaults() override;

private:
    // The rate of every stage inside the oversampler: twice the engine's, in single precision.
    tFLOAT stageRate();
    // Frames taken through the chain a run at a time (inner samples: twice as many).
    static constexpr int kRunFrames = 256;
    // The inner chain up to the splitter over a run of n samples at the stage rate for channel
    // slot c, in place.
    void preampRun(tFLOAT* x, int n, int c, int channel, bool midcut) noexcept;
    // The power section over a run of n samples at the stage rate for channel slot c, in place.
    void powerRun(tFLOAT* x, int n, int c) noexcept;
    // The splitter's two halves on lanes, over a run.
    using Splitter = ovxcLongTailedPairLanes<ovxcTube35Lanes<tFLOAT, tQUALITYMODE>>;
    // One sample of the splitter (stepped by `splitter`), the output pairs, the transformer and the
    // feedback loop; `pairs` runs the three output pairs on the splitter's two outputs and the
    // supply level.
    template <typename tPAIRS>
    tFLOAT powerSample(tFLOAT x, int c, Splitter& splitter, tPAIRS&& pairs) noexcept;
    using PairLanes = ovxcPushPullLanes<tFLOAT, tQUALITYMODE, 3>;
    // The run's samples at the host rate and at the stage rate (audio thread).
    tFLOAT m_run[kRunFrames] = {};
    tFLOAT m_innerRun[2 * kRunFrames] = {};
    // The twin volume networks of channels 2 and 3 from a stored knob.
    void updateVolumeFilters(float storedKnob, Filter& lowShelf, Filter& highShelf);
};

void amp_sarnikVostel_register(ovxModuleCoreList& cores);

extern template class amp_sarnikVostel<float, 0>;
extern template class amp_sarnikVostel<double, 1>;
