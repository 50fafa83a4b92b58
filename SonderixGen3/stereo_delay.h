#pragma once
// The stereo delay "stereo_delay": the left and the right channel each delayed by up to 150 ms and
// set to a level of its own. With ambiance on, each delayed channel gets quieter and darker the
// longer its delay: a gain e^(-0.03 x ms) and a one-pole low pass whose corner falls from 15 kHz in
// the same proportion. No feedback and no dry signal: only the delayed channels come out.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcDelay.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>

// The preset block: 156 bytes, little-endian.
struct STEREO_DELAY_BLOCK
{
    float levelLeftDb;            // 129
    float levelRightDb;           // 130
    float delayLeftMs;            // 140
    float delayRightMs;           // 232
    std::int32_t ambianceSwitch;  // 19, switch word
    std::uint8_t reserved[136];   // zero when created, carried unchanged
};
static_assert(sizeof(STEREO_DELAY_BLOCK) == 156);
static_assert(offsetof(STEREO_DELAY_BLOCK, ambianceSwitch) == 16);

template <typename tFLOAT, int tQUALITYMODE>
class stereo_delay : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, STEREO_DELAY_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, STEREO_DELAY_BLOCK>;
    using Buffer = typename Base::Buffer;

    enum : int
    {
        kAmbiance = 19,
        kLevelLeft = 129,
        kLevelRight = 130,
        kDelayLeft = 140,
        kDelayRight = 232,
    };
    // The delay memory of each channel, and the longest delay: 150 ms.
    static constexpr float kLineSeconds = 0.15f;
    static constexpr float kMaxDelayMs = 150.0f;

    // Defaults: 0 dB, 0 ms (one sample), ambiance on.
    explicit stereo_delay(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(stereo_delay)

    const char* moduleName() override { return "stereo_delay"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // New, cleared delay lines of 150 ms at the engine's rate, the two ambiance low passes, then
    // the block's values through the module's own setters.
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    const ovxcDelayline<tFLOAT, tQUALITYMODE>& delayLine(int c) const { return m_delayLine[c]; }
    tFLOAT levelGain(int c) const { return m_levelGain[c]; }
    tFLOAT ambianceGain(int c) const { return m_ambianceGain[c]; }
    const ovxcGenfilter<tFLOAT, tQUALITYMODE>& ambianceFilter(int c) const { return m_ambianceFilter[c]; }
    bool ambianceOn() const { return m_ambianceOn; }

protected:
    // Switched on again: each line's old samples read as silence until its delay has passed, and
    // the ambiance filters start from rest, so nothing played before the switch-off comes back.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void setDelay(int c, float ms);

    tFLOAT m_levelGain[2] = {1, 1};
    tFLOAT m_ambianceGain[2] = {1, 1};
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_ambianceFilter[2];
    ovxcDelayline<tFLOAT, tQUALITYMODE> m_delayLine[2];
    bool m_ambianceOn = true;
    // Per channel, the steps its line has taken since the module was switched on, up to the line's
    // length (a step reads from before the switch while it is below the delay); the length from a
    // preparation on, which clears the lines.
    std::int32_t m_stepsSinceOn[2] = {};
};

void stereo_delay_register(ovxModuleCoreList& cores);

extern template class stereo_delay<float, 0>;
extern template class stereo_delay<double, 1>;
