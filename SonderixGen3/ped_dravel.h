#pragma once
// Diode overdrive pedal: the input, times a drive gain, passes a 720 Hz high pass and a diode
// curve; the clipped part is added to the unamplified input, low-passed at 723 Hz and shaped by a
// tone shelf that follows a fixed curve, a bass shelf at 190 Hz and a mid peak at 450 Hz, mixed
// with the dry input and scaled by a volume that falls 0.25 dB per unit of drive. A switch picks
// the germanium diode. Mono.

#include "ovxModuleCoreInfo.h"
#include "ovxcDiode.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

// The stored settings: 92 bytes, little-endian.
struct PED_DRAVEL_DATA
{
    float drive;                  // parameters 234, 51; 0..10
    float tone;                   // parameters 240, 52; 0..10, 5 is flat
    float volume;                 // parameters 236, 109; dB, -32..32
    std::int32_t germanium;       // parameter 60; switch word: diode type 2 when on, 1 when off
    float mix;                    // parameters 241, 141; percent of the processed signal
    float bassDb;                 // parameters 12, 237 (the panel's 0..10 is -8..+8 dB)
    float midDb;                  // parameters 16, 238 (the same)
    std::uint8_t reserved[64];    // carried through presets, never read
};
static_assert(sizeof(PED_DRAVEL_DATA) == 92);

constexpr int OVX_PARAM_DRAVEL_DRIVE = 234;
constexpr int OVX_PARAM_DRAVEL_DRIVE_OLD = 51;
constexpr int OVX_PARAM_DRAVEL_TONE = 240;
constexpr int OVX_PARAM_DRAVEL_TONE_OLD = 52;
constexpr int OVX_PARAM_DRAVEL_VOLUME = 236;
constexpr int OVX_PARAM_DRAVEL_VOLUME_OLD = 109;
constexpr int OVX_PARAM_DRAVEL_GERMANIUM = 60;
constexpr int OVX_PARAM_DRAVEL_MIX = 241;
constexpr int OVX_PARAM_DRAVEL_MIX_OLD = 141;
constexpr int OVX_PARAM_DRAVEL_BASS_DB = 12;
constexpr int OVX_PARAM_DRAVEL_BASS = 237;
constexpr int OVX_PARAM_DRAVEL_MID_DB = 16;
constexpr int OVX_PARAM_DRAVEL_MID = 238;

template <typename tFLOAT, int tQUALITYMODE>
class ped_dravel : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_DRAVEL_DATA>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    explicit ped_dravel(Sn_miscNativeAccess* engine);
    // Checks the guard words; a corrupt one goes to the session log, never into a box.
    ~ped_dravel() override;
    OVX_MODULE_CREATE_FUNCTION(ped_dravel)

    const char* moduleName() override { return "ped_dravel"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    int maxChannels() override { return 1; }

    // Under the engine lock; allocates the diode table the first time.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity (the engine resets a module whose output
    // went bad); every finite memory is kept.
    void OnUnprepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock. The germanium switch (bool id 60) rebuilds the diode table at once.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The tone shelf's corner (Hz) and gain (dB) at a tone knob value (sanitised).
    struct ToneSetting
    {
        float frequency;
        float gainDb;
    };
    static ToneSetting toneSetting(float tone);

    // Members, public for tests.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    Filter inputFilter;
    Filter clipFilter;
    Filter toneFilter;
    tFLOAT inputGain = 0;
    tFLOAT outputGain = 0;
    ovxcDiode<tFLOAT, tQUALITYMODE> diode;
    tFLOAT wet = 1;
    tFLOAT dry = 0;
    Filter bassFilter;
    Filter midFilter;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

protected:
    void writeDefaults() override;

private:
    // tCHANNELS channels' samples in place on the channel slots from `first` on.
    template <int tCHANNELS>
    void processChannels(tFLOAT* const (&channels)[tCHANNELS], int frames, int first) noexcept;
    void configureDiode();
    float driveInUse() const;
};

void ped_dravel_register(ovxModuleCoreList& cores);
