#pragma once
// The speaker module: a guitar loudspeaker in its cabinet with a microphone in front of it,
// modelled instead of convolved (speaker_model: the speaker's response from its model file, its
// distortion, the cabinet box and the microphone placement), followed by two tone adjustments,
// "Bass adjust" (a low shelf at 80 Hz) and "Treble adjust" (a high shelf at 4150 Hz). It counts as
// the chain's cabinet: no default cabinet is added to a chain that holds one.
//
// Threads: every operation runs under the engine lock, the processing on the audio thread. The
// cabinet, speaker and microphone editors write into the preset block; the panel then prepares
// the module again, which rebuilds the model from it.

#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"
#include "ovxcModuleCore.h"
#include "speaker_model.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class Sn_miscNativeAccess;

// The module's stored settings: 248 bytes, little-endian.
struct speaker01PresetBlock
{
    speakerRecord speaker;
    cabinetBoxRecord cabinet;
    mikingRecord microphone;
    float bassDb;               // parameter 150
    float trebleDb;             // parameter 152
    speakerDistRecord dist;     // parameters 173 and 174
    std::uint8_t reserved[128];
};
static_assert(sizeof(speaker01PresetBlock) == 248);
static_assert(offsetof(speaker01PresetBlock, cabinet) == 20);
static_assert(offsetof(speaker01PresetBlock, microphone) == 52);
static_assert(offsetof(speaker01PresetBlock, bassDb) == 88);
static_assert(offsetof(speaker01PresetBlock, dist) == 96);
static_assert(offsetof(speaker01PresetBlock, reserved) == 120);

// Read-only parameters the panel shows.
constexpr int OVX_PARAM_SPEAKER_COUNT = 251;     // int
constexpr int OVX_PARAM_MICROPHONE_MODEL = 252;  // int
constexpr int OVX_PARAM_MICROPHONE_ON = 253;     // bool
constexpr int OVX_PARAM_CABINET_WIDTH = 254;     // float, centimetres
constexpr int OVX_PARAM_CABINET_HEIGHT = 255;
constexpr int OVX_PARAM_CABINET_DEPTH = 256;

template <typename tFLOAT, int tQUALITYMODE>
class speaker_01 : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kPresetSize = static_cast<int>(sizeof(speaker01PresetBlock));

    // Construction thread: the block's defaults; the model is loaded at the first prepare.
    explicit speaker_01(Sn_miscNativeAccess* engine);
    ~speaker_01() override = default;
    OVX_MODULE_CREATE_FUNCTION(speaker_01)

    const char* moduleName() override { return "speaker_01"; }
    int moduleCategory() override { return OVX_CATEGORY_SPEAKERS; }
    int maxChannels() override { return 2; }

    // Under the engine lock: the two tone filters, the speaker model file, the cabinet, the
    // microphone and the distortion, all for the engine's processing rate.
    void OnPrepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setPresetBlock(const unsigned char* data, int size) override;
    int presetDataSize() override { return kPresetSize; }
    unsigned char* OnGetPreset() override;
    void OnWritePreset(unsigned char* data) override { std::memcpy(data, &m_block, kPresetSize); }
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // GUI thread: bind the module's cabinet record, its speaker settings (count and type) or its
    // microphone record to the speaker model's editor it is handed (ovxSpeakerModelEditors.h); the
    // editor writes its result under the engine lock when it closes, and the opener prepares the
    // module again. Any other window is left alone.
    void attachCabinetBoxEditor(wxWindow* editor) override;
    void attachSpeakersEditor(wxWindow* editor) override;
    void attachMikingEditor(wxWindow* editor) override;

    // Not part of the interface.
    const speaker01PresetBlock& block() const { return m_block; }
    // The block as the editors write it (under the engine lock).
    speaker01PresetBlock& editableBlock() { return m_block; }
    speaker_model<tFLOAT, tQUALITYMODE>& model() { return m_model; }
    const Filter& bassFilter() const { return m_bassFilter; }
    const Filter& trebleFilter() const { return m_trebleFilter; }

private:
    void writeDefaults();

    speaker01PresetBlock m_block;
    speaker_model<tFLOAT, tQUALITYMODE> m_model;
    Filter m_bassFilter;
    Filter m_trebleFilter;
};

// Appends the speaker module's catalogue record.
void speaker_01_register(ovxModuleCoreList& cores);
