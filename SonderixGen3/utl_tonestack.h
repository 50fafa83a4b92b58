#pragma once
// The tone stack tool (category "Tools"): one passive bass-middle-treble network of any of the
// named circuit types, with no gain stage around it. The knobs redesign it at once; the circuit
// type, chosen in the tone-stack editor, is written into the block and sounds from the next prepare.
//
// Threads: every entry point but the editor's runs under the engine lock, processBlock on the
// audio thread. The tone-stack editor reaches the block's record (toneStackRecord) on the GUI
// thread; processing reads only the tone stack's own copy.

#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcTonestack.h"

#include <cstddef>
#include <cstdint>

constexpr int OVX_PARAM_TONESTACK_BASS = 1;    // float, knob 0..10
constexpr int OVX_PARAM_TONESTACK_MIDDLE = 2;
constexpr int OVX_PARAM_TONESTACK_TREBLE = 3;

// Preset data block, 212 bytes, little-endian.
struct UTL_TONESTACK_DATA
{
    ovxcTonestackRecord toneStack;  //   0: knobs (parameters 1 to 3), a fourth value, the type id
    std::uint8_t reserved[64];      // 148: zero in a new module, carried unchanged
};
static_assert(sizeof(UTL_TONESTACK_DATA) == 212);
static_assert(offsetof(UTL_TONESTACK_DATA, reserved) == 148);

template <typename tFLOAT, int tQUALITYMODE>
class utl_tonestack : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, UTL_TONESTACK_DATA>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, UTL_TONESTACK_DATA>;
    using Buffer = typename Base::Buffer;
    using ToneStack = ovxcTonestack<tFLOAT, tQUALITYMODE>;

    static constexpr float kDefaultKnob = 5.0f;
    static constexpr std::int32_t kDefaultType = 1;

    // Construction thread: the tone stack cleared, the block's defaults.
    explicit utl_tonestack(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(utl_tonestack)

    const char* moduleName() override { return "utl_tonestack"; }
    int moduleCategory() override { return OVX_CATEGORY_TOOLS; }
    int maxChannels() override { return 1; }

    // Under the engine lock; no allocation: the whole record, type and knobs, into the tone stack.
    void OnPrepare() override;
    // Under the engine lock: the tone stack's memories that hold a NaN or an infinity (the engine
    // resets a module whose output went bad) start from 0; the others stay.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    // GUI thread: one tone-stack page on the block's record, in the current column.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // GUI thread: the tone-stack editor behind the window gets the block's record.
    void attachTonestackEditor(wxWindow* page) override;

    // What the tone-stack editor and the tweak page work on (GUI thread): the block's record.
    ovxcTonestackRecord* toneStackRecord() { return &this->m_preset.toneStack; }

    // Not part of the interface: what the tests read.
    const ToneStack& toneStack() const { return m_toneStack; }

private:
    void writeDefaults() override;

    ToneStack m_toneStack;  // audio thread; redesigned under the engine lock
};

extern template class utl_tonestack<float, 0>;
extern template class utl_tonestack<double, 1>;

void utl_tonestack_register(ovxModuleCoreList& cores);
