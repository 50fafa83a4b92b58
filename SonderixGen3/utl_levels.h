#pragma once
// The level tool (category "Tools"): one level in dB on every channel, a peak meter per channel
// after that level, and the loudest input sample since a reset, from which the panel learns the
// level that brings the input to full scale. The stereo level tool is the same with a level, a
// meter and a learned peak of each channel's own; both are built on the meter base below.
//
// Threads: every entry point runs under the engine lock; processBlock on the audio thread, the
// parameters from the panel's poll, its knobs and learn button, automation and presets.

#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"

#include <cstdint>

// Parameter ids of the level tools.
constexpr int OVX_PARAM_LEVELS_LEVEL1 = 28;     // float, dB
constexpr int OVX_PARAM_LEVELS_LEVEL2 = 229;    // float, dB (stereo tool)
constexpr int OVX_PARAM_LEVELS_METER1 = 129;    // float, dB, read only
constexpr int OVX_PARAM_LEVELS_METER2 = 130;
constexpr int OVX_PARAM_LEVELS_RESET = 131;     // any setter: the learned peaks start over
constexpr int OVX_PARAM_LEVELS_LEARNED1 = 133;  // float, dB, read only
constexpr int OVX_PARAM_LEVELS_LEARNED2 = 134;  // (stereo tool)

// The range a learned level is held to.
constexpr float OVX_LEVELS_LEARN_MIN_DB = -32.0f;
constexpr float OVX_LEVELS_LEARN_MAX_DB = 32.0f;
// The loudest peak from which nothing is learned: 1e-5 (-99.7 dB), below which the chain header's
// normalisers leave their level too. A silent input reads far below it, not as silence: the
// engine's own noise floor under it reads about -345 dB.
constexpr float OVX_LEVELS_LEARN_FLOOR = 1e-5f;

// What a learn step sets the level to: minus the learned peak in dB, held to -32..+32 dB, so that
// the loudest input sample leaves the module at full scale. A learned peak at or below the floor
// (no input yet, or a silent input, as on the silent side of a mono guitar in a stereo input), or
// one that reads silence or is not finite, leaves the current level as it is: there is nothing to
// learn from, and +32 dB would play the next note 32 dB too loud. Any thread.
float ovxLearnedLevelDb(float learnedPeakDb, float currentLevelDb);

// The meter base. tDATA is the preset block; its first kLevels floats are the levels in dB of
// channel 1 (and channel 2), followed by reserved bytes.
template <typename tFLOAT, int tQUALITYMODE, typename tDATA, int kLevels>
class snd3LevelMeterModule : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tDATA>
{
    static_assert(kLevels == 1 || kLevels == 2);

public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tDATA>;
    using Buffer = typename Base::Buffer;

    explicit snd3LevelMeterModule(Sn_miscNativeAccess* engine);

    int moduleCategory() override { return OVX_CATEGORY_TOOLS; }
    int maxChannels() override { return 2; }

    // Under the engine lock: the stored levels applied again (sanitised into the block), meters
    // and learned peaks cleared.
    void OnPrepare() override;
    // Audio thread, under the engine lock; no allocation. Learns, scales and meters in place.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;

    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // Not part of the interface: what the tests read. Channel index 0 or 1.
    tFLOAT gain(int channel) const { return m_gain[channel]; }
    tFLOAT meter(int channel) const { return m_meter[channel]; }
    tFLOAT learnedPeak(int channel) const { return m_learned[channel]; }

protected:
    // Every level 0 dB; the reserved bytes as they are.
    void writeDefaults() override;
    // The module's scope name for its OnPrepare trace and its source file.
    virtual const char* prepareScopeName() const = 0;
    virtual const char* sourceName() const = 0;

private:
    float& level(int index) { return reinterpret_cast<float*>(&this->m_preset)[index]; }
    void setLevel(int index, float db);

    // Audio thread (and the parameter path, under the engine lock).
    tFLOAT m_gain[2] = {1, 1};
    tFLOAT m_meter[2] = {0, 0};
    tFLOAT m_learned[2] = {0, 0};
};

// Preset data block, 68 bytes, little-endian.
struct UTL_LEVELS_DATA
{
    float level;                // 0: dB (parameter 28), as last set
    std::uint8_t reserved[64];  // 4: zero in a new module, carried unchanged
};
static_assert(sizeof(UTL_LEVELS_DATA) == 68);

template <typename tFLOAT, int tQUALITYMODE>
class utl_levels : public snd3LevelMeterModule<tFLOAT, tQUALITYMODE, UTL_LEVELS_DATA, 1>
{
public:
    using snd3LevelMeterModule<tFLOAT, tQUALITYMODE, UTL_LEVELS_DATA, 1>::snd3LevelMeterModule;
    OVX_MODULE_CREATE_FUNCTION(utl_levels)
    const char* moduleName() override { return "utl_levels"; }

protected:
    const char* prepareScopeName() const override
    {
        return tQUALITYMODE == 1 ? "utl_levels<double, 1>::OnPrepare" : "utl_levels<float, 0>::OnPrepare";
    }
    const char* sourceName() const override { return "SonderixGen3/utl_levels"; }
};

extern template class snd3LevelMeterModule<float, 0, UTL_LEVELS_DATA, 1>;
extern template class snd3LevelMeterModule<double, 1, UTL_LEVELS_DATA, 1>;

void utl_levels_register(ovxModuleCoreList& cores);
