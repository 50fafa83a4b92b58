#pragma once
// The single tube stage tool (category "Tools"): the signal scaled by an input level, one tube gain
// stage of any tube type with its circuit, a 25 Hz high pass that takes away the stage's DC, and
// an output level. The stage runs in double precision in both builds. The tube editor writes the
// block's tube record; the stage works on its own copy, taken at each prepare.
//
// Threads: every entry point but the editor's runs under the engine lock, processBlock on the
// audio thread. The tube editor reaches the record and the stage's face (tubeRecord, tubeStage) on
// the GUI thread and has the module prepared again when it closes.

#include "Sn_ovxcTube.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcTube3.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int OVX_PARAM_TUBE_TOOL_INPUT = 202;   // float, dB
constexpr int OVX_PARAM_TUBE_TOOL_OUTPUT = 28;   // float, dB

// Preset data block, 252 bytes, little-endian.
struct UTL_TUBE_DATA
{
    float inputLevel;           //   0: dB (parameter 202), as last set
    ovxcTubeRecord tube;        //   4: the stage's record (type, model constants, circuit)
    float outputLevel;          // 184: dB (parameter 28), as last set
    std::uint8_t reserved[64];  // 188: zero in a new module, carried unchanged
};
static_assert(sizeof(UTL_TUBE_DATA) == 252);
static_assert(offsetof(UTL_TUBE_DATA, tube) == 4);
static_assert(offsetof(UTL_TUBE_DATA, outputLevel) == 184);

template <typename tFLOAT, int tQUALITYMODE>
class utl_tube : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, UTL_TUBE_DATA>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, UTL_TUBE_DATA>;
    using Buffer = typename Base::Buffer;
    using Stage = ovxcTube3<double, 1>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr float kDcCorner = 25.0f;  // Hz
    static constexpr float kDefaultOutputDb = -16.0f;
    static constexpr std::int32_t kDefaultTubeType = 1;

    // Construction thread: the stage and the high pass unconfigured, the block's defaults.
    explicit utl_tube(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(utl_tube)

    const char* moduleName() override { return "utl_tube"; }
    int moduleCategory() override { return OVX_CATEGORY_TOOLS; }
    int maxChannels() override { return 1; }

    // Under the engine lock; the stage's tables are built (allocated the first time): the stage
    // from the block's record, the high pass for the rate, both levels applied and sanitised.
    void OnPrepare() override;
    // Under the engine lock: the memories of the stage and the high pass that hold a NaN or an
    // infinity (the engine resets a module whose output went bad) start from 0; the others stay.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: one tube page on the block's record and the live stage, in the current column.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // GUI thread: the tube editor (the panel's tube key) on the block's record and the live stage,
    // with the plate-to-grid feedback slider.
    void attachTubeEditor(wxWindow* page) override;

    // What the tube editor and the tweak page work on (GUI thread): the block's record, which the
    // stage takes at the next prepare, and the stage's face for its corner read-outs.
    ovxcTubeRecord* tubeRecord() { return &this->m_preset.tube; }
    Sn_ovxcTube& tubeStage() { return *m_stage; }

    // Not part of the interface: what the tests read.
    tFLOAT inputGain() const { return m_inputGain; }
    tFLOAT outputGain() const { return m_outputGain; }
    const Filter& dcBlocker() const { return m_dcBlocker; }
    const Stage& stage() const { return *m_stage; }

private:
    void writeDefaults() override;

    // Audio thread (configured under the engine lock).
    std::unique_ptr<Stage> m_stage;
    Filter m_dcBlocker;
    tFLOAT m_inputGain = 1;
    tFLOAT m_outputGain = 1;
};

extern template class utl_tube<float, 0>;
extern template class utl_tube<double, 1>;

void utl_tube_register(ovxModuleCoreList& cores);
