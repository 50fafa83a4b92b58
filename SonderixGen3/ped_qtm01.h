#pragma once
// Tube distortion pedal: three triode stages on a low 50 V supply. A filtered input feeds an input
// stage, Gain sets how hard the next stage is driven, two further stages distort, an output
// transformer saturates (Muffler sets how hard, with make-up gain after it) and a passive tone stack
// shapes the result; Cool sets three fixed voicing filters. Mix blends the clean input back
// (subtracted, as the pedal's phase has it) and Level sets the output. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>

// A record the block carries and returns byte for byte; nothing reads it.
struct PED_QTM01_SPARE
{
    std::int32_t word0;          // a float in records A and B, a 32-bit word in record C
    float value1;
    std::int32_t value2;
    std::uint8_t rest[64];
};
static_assert(sizeof(PED_QTM01_SPARE) == 76);

// The stored settings: 1144 bytes, little-endian.
struct PED_QTM01_DATA
{
    ovxcFilterRecord filter1;       //    0 post filter record 1
    float gain;                     //   36 parameter 234, 0..10
    ovxcFilterRecord filter2;       //   40
    ovxcFilterRecord filter3;       //   76
    ovxcFilterRecord filter4;       //  112 the tweak page "Post filter"
    ovxcTonestackRecord tonestack;  //  148 bass 237, middle 238, treble 239
    float levelDb;                  //  296 parameter 236, dB -32..32
    PED_QTM01_SPARE spareA;         //  300
    PED_QTM01_SPARE spareB;         //  376
    float muffler;                  //  452 parameter 153: drive into the transformer
    float cool;                     //  456 parameter 154: the voicing filters
    ovxcTubeRecord tube1;           //  460 the input stage
    ovxcTubeRecord tube2;           //  640 the first distortion stage
    ovxcTubeRecord tube3;           //  820 the second distortion stage
    PED_QTM01_SPARE spareC;         // 1000
    float mix;                      // 1076 parameter 241, percent of the distorted signal
    std::uint8_t reserved[64];      // 1080 carried through presets, never read
};
static_assert(sizeof(PED_QTM01_DATA) == 1144);
static_assert(offsetof(PED_QTM01_DATA, tonestack) == 148 && offsetof(PED_QTM01_DATA, muffler) == 452);
static_assert(offsetof(PED_QTM01_DATA, tube1) == 460 && offsetof(PED_QTM01_DATA, spareC) == 1000);
static_assert(offsetof(PED_QTM01_DATA, mix) == 1076);

constexpr int OVX_PARAM_QTM01_MUFFLER = 153;
constexpr int OVX_PARAM_QTM01_COOL = 154;
constexpr int OVX_PARAM_QTM01_GAIN = 234;
constexpr int OVX_PARAM_QTM01_LEVEL = 236;
constexpr int OVX_PARAM_QTM01_BASS = 237;
constexpr int OVX_PARAM_QTM01_MID = 238;
constexpr int OVX_PARAM_QTM01_TREBLE = 239;
constexpr int OVX_PARAM_QTM01_MIX = 241;

template <typename tFLOAT, int tQUALITYMODE>
class ped_qtm01 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_QTM01_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;

    explicit ped_qtm01(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(ped_qtm01)

    const char* moduleName() override { return "ped_qtm01"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // GUI thread: the three tube stages, the tone stack and the post filter, in a row with arrows.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' and the transformer's tables the first time.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 234, 236, 237, 238, 239, 241, 153 and 154 (float).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Members, public for tests and the tweak editors.
    tFLOAT driveScale = 0;
    tFLOAT outputScale = 0;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    Filter postFilters[4];
    Filter inputLowPass;
    Filter interStageLowPass;
    Filter outputLowPass;
    Tube tubes[3];
    tFLOAT wet = 1;
    tFLOAT dry = 0;
    Filter coolPeak;
    Filter coolShelf;
    Filter topShelf;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    tFLOAT transformerDrive = 1;
    tFLOAT transformerRestore = 1;

protected:
    void writeDefaults() override;
};

void ped_qtm01_register(ovxModuleCoreList& cores);
