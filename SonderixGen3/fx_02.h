#pragma once
// The room reverb with echo "fx_02": each channel runs through a pre-delay into a reverb channel
// (input low pass, four parallel combs, two allpass sections); an echo loop (a long delay with a
// low pass in its feedback) fed by the same input adds its output to the reverb's input at its own
// level; three character filters colour the reverb, which is mixed with the dry signal. Stereo; the
// right channel's reverb is spread against the left's.

#include "Snd3Reverb.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcDelay.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>

// The preset block: 200 bytes, little-endian.
struct FX_02_BLOCK
{
    SND3_REVERB_SETTINGS reverb;   // length, amount, pre-delay, character filters
    float echoFeedback;            // 142, 0..10 (factor value / 10)
    float echoAmountDb;            // 72
    float echoMs;                  // 70
    ovxcFilterRecord echoFilter;   // in the echo loop; no parameter, no page
    std::uint8_t reserved[32];     // zero when created, carried unchanged
};
static_assert(sizeof(FX_02_BLOCK) == 200);
static_assert(offsetof(FX_02_BLOCK, echoFeedback) == 120);
static_assert(offsetof(FX_02_BLOCK, echoMs) == 128);
static_assert(offsetof(FX_02_BLOCK, echoFilter) == 132);
static_assert(offsetof(FX_02_BLOCK, reserved) == 168);

template <typename tFLOAT, int tQUALITYMODE>
class fx_02 : public snd3ReverbModule<tFLOAT, tQUALITYMODE, FX_02_BLOCK>
{
public:
    using Base = snd3ReverbModule<tFLOAT, tQUALITYMODE, FX_02_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Reverb = typename Base::Reverb;

    enum : int
    {
        kEchoMs = 70,
        kEchoAmount = 72,
        kEchoFeedback = 142,
    };
    // The longest echo: 2 s (the echo time has no stock range; its knob goes up to about 1 s).
    static constexpr float kMaxEchoMs = 2000.0f;
    // The echo feedback knob's most that the loop takes: 9.5, a loop gain of 0.95, whose repeats
    // still die away.
    static constexpr float kMaxEchoFeedback = 9.5f;

    explicit fx_02(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_02)

    const char* moduleName() override { return "fx_02"; }
    // Echo gain and feedback, character and echo filters, reverb channels, echo and pre-delay lines
    // for the engine's rate, the mix, then the length through setFloat.
    void OnPrepare() override;
    // Releases the pre-delay and echo lines.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Echo time 70, echo amount 72, echo feedback 142, and the reverb's.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    tFLOAT echoGain() const { return m_echoGain; }
    tFLOAT echoFeedback() const { return m_echoFeedback; }
    const ovxcDelayline<tFLOAT, tQUALITYMODE>& echoLine(int j) const { return m_echoLine[j]; }

protected:
    // Switched on again: the room, the echo lines and their filter start from silence.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void setEchoGain(float db);
    void setEchoFeedback(float knob);

    tFLOAT m_echoFeedback = tFLOAT(0.7f);
    tFLOAT m_echoGain = 0;
    tFLOAT m_echoState[2] = {0, 0};
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_echoFilter;
    ovxcDelayline<tFLOAT, tQUALITYMODE> m_echoLine[2];
};

void fx_02_register(ovxModuleCoreList& cores);

extern template class fx_02<float, 0>;
extern template class fx_02<double, 1>;
