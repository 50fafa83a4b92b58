#pragma once
// The convolution reverb: convolves each channel with an impulse response read from a file under
// the folder "reverbs" (the partitioned FFT convolver of order 9 live, 256-sample partitions, at
// half the rate by default; of order 11 in the mix-down engine, whose chain runs at four times the
// host's rate), shapes the reverberant part with a low shelf, a mid peak and a high shelf, and
// mixes it with the dry signal.
//
// Threads: every operation runs under the engine lock, the processing on the audio thread. A new
// impulse name is read, conditioned and transformed before the lock is taken, and only handed
// over under it.

#include "IRSettings.h"
#include "Sn_fftconv.h"
#include "convolver.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcModuleCore.h"

#include <cstdint>
#include <cstring>
#include <memory>

class Sn_miscNativeAccess;

// The module's stored settings: 400 bytes, the first 336 the convolver's settings record.
struct reverb3PresetBlock
{
    IRSettings settings;
    std::uint8_t tail[64];   // never read
};
static_assert(sizeof(reverb3PresetBlock) == 400);

constexpr int OVX_PARAM_REVERB_LOW_GAIN = 12;
constexpr int OVX_PARAM_REVERB_MID_GAIN = 16;
constexpr int OVX_PARAM_REVERB_HIGH_GAIN = 65;
constexpr int OVX_PARAM_REVERB_AMOUNT = 162;

template <typename tFLOAT, int tQUALITYMODE>
class reverb_3 : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Convolver = Sn_fftconv<tFLOAT, tQUALITYMODE>;

    static constexpr int kPresetSize = static_cast<int>(sizeof(reverb3PresetBlock));
    static constexpr std::int32_t kOrder = 9;   // the live engine's: 512-point transforms
    // The order this engine's convolver takes. The wet sound comes one transform length of the
    // convolution's rate late, and a partition spans half of one: the mix-down engine, whose chain
    // runs at four times the host's rate, takes transforms four times as long (two orders more),
    // so that a render's reverb comes as late as live and its partitions cover as much of the
    // impulse. (Its half-rate path still passes a wider band than live: its filters work at the
    // chain's rate.)
    static constexpr std::int32_t kEngineOrder = kOrder + (ovxHostRateOf<tQUALITYMODE>(4.0) == 1.0 ? 2 : 0);
    static constexpr std::int32_t kReservedFrames = 8192;   // blocks up to this never allocate
    static constexpr const char* kDefaultImpulse = "Default.ewav";
    static const ovxCoefficientPage kTweakPages[3];

    // Construction thread: the block's defaults, no convolver until the first load.
    explicit reverb_3(Sn_miscNativeAccess* engine);
    ~reverb_3() override = default;
    OVX_MODULE_CREATE_FUNCTION(reverb_3)

    const char* moduleName() override { return "reverb_3"; }
    // The catalogue files the reverb under "Effects"; it answers the same.
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    int maxChannels() override { return 2; }

    // Under the engine lock: loads the impulse again (the file is read at every preparation).
    void OnPrepare() override;
    // Audio thread, under the engine lock; no allocation for blocks up to kReservedFrames.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setPresetBlock(const unsigned char* data, int size) override;
    int presetDataSize() override { return kPresetSize; }
    unsigned char* OnGetPreset() override;
    void OnWritePreset(unsigned char* data) override { std::memcpy(data, &m_block, kPresetSize); }
    // 116: the impulse name. A name of more than 255 bytes of UTF-8, or one whose file cannot be
    // loaded, is refused: the user is told, the reverb and its name stay.
    bool setString(int id, const wxString& value) override;
    bool setStringParameter(int id, const wxString& value) override;
    bool getStringParameter(int id, wxString* value) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Not part of the interface.
    const reverb3PresetBlock& block() const { return m_block; }
    Convolver* impulse() { return m_pConvolver.get(); }
    std::int32_t convolverOrder() const { return m_iOrder; }
    // Under the engine lock: makes sure a convolver of kEngineOrder is held and loads the block's file.
    // False when the file could not be used (the impulse that played before stays).
    bool reloadImpulse();

protected:
    // Switched on again: the convolver's history and pending output, which held the room's tail of
    // what was played before the switch-off while the chain passed the module over, start empty.
    void OnSwitchedOn() override;

private:
    struct LoadRequest
    {
        std::string name;
        std::int32_t pathMode = 0;
        std::int32_t halfRate = 0;
        float rate = 0;
        bool operator==(const LoadRequest& other) const = default;
    };
    LoadRequest currentRequest();
    bool ensureConvolver();
    void writeDefaults();

    std::unique_ptr<Convolver> m_pConvolver;
    std::int32_t m_iOrder = 0;
    reverb3PresetBlock m_block;
    // An impulse prepared off the lock for a request, taken by the next reload that matches it.
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> m_pPrepared;
    LoadRequest m_preparedRequest;
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> m_pRetired;   // replaced by the last reload
};

// Appends the convolution reverb's catalogue record.
void reverb_3_register(ovxModuleCoreList& cores);
