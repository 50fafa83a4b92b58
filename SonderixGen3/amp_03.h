#pragma once
// A one-channel valve amplifier with two voicings chosen by one switch (clean and drive): an input
// triode, a gain pot with a voicing filter, two triodes (the second at twice the processing rate
// inside its step), a passive tone stack, a long-tailed-pair phase inverter whose second input
// carries negative feedback from the output transformer through a presence control, a push-pull
// pentode output stage on a sagging supply, the output transformer and the output bank of the
// input/output stage. The feedback closes over one sample.
//
// Threads: every entry point runs under the engine lock (getModulationLevel reads one supply value
// without it); processBlock on the audio thread, allocation-free. OnPrepare builds the tables
// (allocating the first time only).

#include "Snd3AmpModels.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"

#include <cstddef>
#include <cstdint>

// Preset data block, 1716 bytes, little-endian.
struct Amp03PresetBlock
{
    float gain;                              //    0 gain knob 0..10 (106)
    std::uint8_t reserved4[4];               //    4 not read
    ovxcTubeRecord inputStageRecord;         //    8
    ovxcTubeRecord triode1Record;            //  188
    ovxcTubeRecord triode2Record;            //  368
    ovxcTubeRecord ltpPositiveRecord;        //  548
    ovxcTubeRecord ltpNegativeRecord;        //  728
    ovxcTubeRecord outputStageRecord;        //  908
    ovxcTonestackRecord tonestackRecord;     // 1088 knobs (1/244, 2/245, 3/246), presence at +12 (199/247)
    float drive;                             // 1236 power amp drive 0..10 (23)
    ovxcPowerSupplyRecord powerSupplyRecord; // 1240
    ovxcTransformerRecord transformerRecord; // 1320
    std::int32_t clean;                      // 1396 switch word: 2006 clean voicing (4)
    float outputLevel;                       // 1400 dB (28, 248)
    float feedbackAmount;                    // 1404 scales the negative feedback (1 nominal)
    ovxcSignalIORecord signalIORecord;       // 1408
    std::uint8_t reserved[64];               // 1652 zero in a new module, carried unchanged
};
static_assert(sizeof(Amp03PresetBlock) == 1716);
static_assert(offsetof(Amp03PresetBlock, outputStageRecord) == 908);
static_assert(offsetof(Amp03PresetBlock, tonestackRecord) == 1088);
static_assert(offsetof(Amp03PresetBlock, drive) == 1236);
static_assert(offsetof(Amp03PresetBlock, transformerRecord) == 1320);
static_assert(offsetof(Amp03PresetBlock, clean) == 1396);
static_assert(offsetof(Amp03PresetBlock, feedbackAmount) == 1404);
static_assert(offsetof(Amp03PresetBlock, signalIORecord) == 1408);
static_assert(offsetof(Amp03PresetBlock, reserved) == 1652);

template <typename tFLOAT, int tQUALITYMODE>
class amp_03 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp03PresetBlock>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp03PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    // The model's own output level: -40 dB, less half a dB per step of the gain knob.
    static constexpr float kOutputOffsetDb = -40.0f;
    static constexpr float kDbPerGainStep = 0.5f;
    // The feedback amount is held to 0..10 where it acts, as in amp_06, amp_07 and amp_10: the
    // feedback page's "Inverted" (a negative amount) would turn the loop into positive feedback,
    // which from -3 on goes on oscillating by itself after a note (at -10 it starts from silence),
    // at about 70 Hz near full scale: the stages' holds keep it finite, nothing stops it. No editor
    // gives more than 10.
    static constexpr float kMaxFeedbackAmount = 10.0f;

    // Construction thread: members unconfigured, the block's defaults.
    explicit amp_03(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_03)

    const char* moduleName() override { return "amp_03"; }

    // Under the engine lock: every stage from the block at the processing rate; the supply starts
    // empty and the feedback at 0.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: the tube and tone-stack pages, then the supply, transformer, feedback and signal pages.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Any thread, without the lock: the square of channel 0's supply state (0 drained, 1 full).
    float getModulationLevel() override;

    // Members the tests and the tweak pages read.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    snd3AmpInputTube inputStage;
    Tube triode1;
    Tube triode2;
    Tube ltpPositive;
    Tube ltpNegative;
    Tube outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcTransformer<tFLOAT, tQUALITYMODE> outputTransformer;
    Filter cleanHighPass{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter driveLowShelf{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    Filter driveHighShelf{OVX_FILTER_EQUALIZER, tFLOAT(44100)};
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> presenceControl;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> cleanVolume;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> driveVolume;

    // Runtime values (set by setParameter and OnPrepare).
    bool cleanMode = true;
    tFLOAT outputGain = 0;
    tFLOAT driveFactor = 0;
    tFLOAT feedbackTap[2] = {0, 0};  // audio thread: the feedback carried to the next sample
    tFLOAT feedbackGain = 0;

    // The phase inverter, output stage and transformer with their records.
    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp03PresetBlock& b = this->m_preset;
        return {ltpPositive, b.ltpPositiveRecord, ltpNegative,       b.ltpNegativeRecord,
                outputStage, b.outputStageRecord, outputTransformer, b.transformerRecord};
    }

private:
    void writeDefaults() override;
};

extern template class amp_03<float, 0>;
extern template class amp_03<double, 1>;

void amp_03_register(ovxModuleCoreList& cores);
