#pragma once
// A one-channel amplifier of three triode gain stages after an input triode and a volume pot with a
// bright capacitor, a passive tone stack, a long-tailed-pair phase inverter driving a push-pull EL84
// output stage, a 230 Hz low shelf on the output whose boost falls as the drive rises, a sagging
// supply, an output transformer and the output bank of the input/output stage. The second and
// third triodes run the model's own biased triode step; there is no feedback loop.
//
// Threads: every entry point runs under the engine lock; processBlock on the audio thread,
// allocation-free. OnPrepare builds the tables (allocating the first time only).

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

// Preset data block, 1884 bytes, little-endian.
struct Amp05PresetBlock
{
    float gainPot;                           //    0 volume position 0..10 (106)
    ovxcTubeRecord inputStageRecord;         //    4
    ovxcTubeRecord triode1Record;            //  184
    ovxcTubeRecord triode2Record;            //  364
    ovxcTubeRecord triode3Record;            //  544
    float drivePot;                          //  724 power amp drive 0..10 (23)
    ovxcTonestackRecord tonestackRecord;     //  728 knobs (1/244, 2/245, 3/246), type 1
    ovxcTubeRecord ltpNegativeRecord;        //  876
    ovxcTubeRecord ltpPositiveRecord;        // 1056
    ovxcTubeRecord outputStageRecord;        // 1236
    ovxcPowerSupplyRecord supplyRecord;      // 1416
    ovxcTransformerRecord transformerRecord; // 1496
    float outputLevelDb;                     // 1572 dB (28, 248)
    ovxcSignalIORecord signalIORecord;       // 1576
    std::uint8_t reserved[64];               // 1820 zero in a new module, carried unchanged
};
static_assert(sizeof(Amp05PresetBlock) == 1884);
static_assert(offsetof(Amp05PresetBlock, drivePot) == 724);
static_assert(offsetof(Amp05PresetBlock, tonestackRecord) == 728);
static_assert(offsetof(Amp05PresetBlock, ltpNegativeRecord) == 876);
static_assert(offsetof(Amp05PresetBlock, outputStageRecord) == 1236);
static_assert(offsetof(Amp05PresetBlock, supplyRecord) == 1416);
static_assert(offsetof(Amp05PresetBlock, transformerRecord) == 1496);
static_assert(offsetof(Amp05PresetBlock, outputLevelDb) == 1572);
static_assert(offsetof(Amp05PresetBlock, signalIORecord) == 1576);
static_assert(offsetof(Amp05PresetBlock, reserved) == 1820);

template <typename tFLOAT, int tQUALITYMODE>
class amp_05 : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp05PresetBlock>
{
public:
    using Base = snd3NumberedAmp<tFLOAT, tQUALITYMODE, Amp05PresetBlock>;
    using Buffer = typename Base::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    // The model's own output level: -36 dB, less half a dB per step of the gain knob.
    static constexpr float kOutputOffsetDb = -36.0f;
    static constexpr float kDbPerGainStep = 0.5f;
    // The output shelf: 230 Hz, +12 dB at drive 0, half a dB less per step of the drive.
    static constexpr float kShelfFrequency = 230.0f;
    static constexpr float kShelfGainDb = 12.0f;

    // Construction thread: members unconfigured, the block's defaults.
    explicit amp_05(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_05)

    const char* moduleName() override { return "amp_05"; }

    // Under the engine lock: every stage from the block at the processing rate; the supply starts
    // empty.
    void OnPrepare() override;
    // Under the engine lock: memories that hold a NaN or an infinity start from 0.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: the tube and tone-stack pages, then the supply, transformer and signal pages.
    bool buildTweakPages(tweakModuleDialog* dialog) override;

    // The model's own triode step on a stage's parts (the second and third triodes): grid filters,
    // both tables at the stage's bias with the cathode value and the model's bias shift, the
    // supply mix, the cathode sections, the plate filters; the result negated. Audio thread.
    // Its tables are read around their rest positions (the first bias twice, both biases: the
    // step's own operating point) and its plate held less the tables' values there, so that a quiet
    // note keeps its bits beside the stage's volts.
    struct BiasedRest
    {
        typename Tube::Tables::Anchor anchor[2][2];  // [table][channel]
        tFLOAT value[2][2];                          // the table's value at the anchor's entry
    };
    tFLOAT processBiasedTriode(Tube& stage, const BiasedRest& rest, tFLOAT& biasShift, tFLOAT x, tFLOAT supply,
                               int c) noexcept;

    // Members the tests and the tweak pages read.
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    snd3AmpInputTube inputStage;
    Tube triode1;
    Tube triode2;
    Tube triode3;
    Tube ltpPositive;
    Tube ltpNegative;
    Tube outputStage;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> volumePot;
    Filter outputShelf{OVX_FILTER_EQUALIZER, tFLOAT(44100)};

    // Runtime values (set by setParameter; OnPrepare refreshes them through it).
    tFLOAT outputGain = 0;
    tFLOAT driveGain = 0;
    // Audio thread: the bias shift of the second and third triodes, per channel; 0 after a prepare.
    tFLOAT biasShift[2][2] = {{0, 0}, {0, 0}};
    // The rests of the second and third triodes' step (OnPrepare).
    BiasedRest biasedRest[2] = {};

    // The phase inverter, output stage and transformer with their records.
    snd3AmpPowerSection<tFLOAT, tQUALITYMODE> powerSection()
    {
        Amp05PresetBlock& b = this->m_preset;
        return {ltpPositive, b.ltpPositiveRecord, ltpNegative, b.ltpNegativeRecord,
                outputStage, b.outputStageRecord, transformer, b.transformerRecord};
    }

private:
    void writeDefaults() override;
    void anchorBiasedRest(Tube& stage, BiasedRest& rest) noexcept;
};

extern template class amp_05<float, 0>;
extern template class amp_05<double, 1>;

void amp_05_register(ovxModuleCoreList& cores);
