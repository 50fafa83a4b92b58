#pragma once
// The modulated room reverb "reverb_2": each channel runs through a pre-delay into a reverb channel
// (input low pass, a short delay voice swung by a 1.2 Hz sine, six parallel combs, three allpass
// sections); three character filters and a damping low pass colour the reverb, which is mixed with
// the dry signal. Stereo; the right channel's reverb is spread against the left's.

#include "Snd3Reverb.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcGenfilter.h"

#include <cstddef>
#include <cstdint>

// The preset block: 160 bytes, little-endian.
struct REVERB_2_BLOCK
{
    SND3_REVERB_SETTINGS reverb;  // length, amount, pre-delay, character filters
    float modulationDepth;        // 144, 0..10
    float damping;                // 168, 0..10
    std::uint8_t reserved[32];    // zero when created, carried unchanged
};
static_assert(sizeof(REVERB_2_BLOCK) == 160);
static_assert(offsetof(REVERB_2_BLOCK, modulationDepth) == 120);
static_assert(offsetof(REVERB_2_BLOCK, reserved) == 128);

template <typename tFLOAT, int tQUALITYMODE>
class reverb_2 : public snd3ReverbModule<tFLOAT, tQUALITYMODE, REVERB_2_BLOCK>
{
public:
    using Base = snd3ReverbModule<tFLOAT, tQUALITYMODE, REVERB_2_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Reverb = typename Base::Reverb;

    enum : int
    {
        kDepth = 144,
        kDamping = 168,
    };
    // The voices' LFO.
    static constexpr float kVoiceRateHz = 1.2f;

    explicit reverb_2(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(reverb_2)

    const char* moduleName() override { return "reverb_2"; }
    // Character and damping filters, reverb channels and pre-delay lines for the engine's rate, the
    // mix, then length, depth and damping through setFloat (the depth sets the voices up whenever
    // they are not set up for the channels' rate).
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Depth 144, damping 168, and the reverb's.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    const ovxcGenfilter<tFLOAT, tQUALITYMODE>& dampingFilter() const { return m_damping; }

protected:
    // Switched on again: the room and the damping filter start from silence.
    void OnSwitchedOn() override;

private:
    // Samples per stage-by-stage run.
    static constexpr int kRun = 256;

    void writeDefaults() override;
    void setDepth(float depth);
    static bool allFinite(const tFLOAT* x, int m) noexcept;
    // One channel's run of m <= kRun samples in place; a run with a sample that is not finite goes
    // sample by sample.
    void processRun(tFLOAT* x, int m, int j) noexcept;
    // Both channels' finite runs of m <= kRun samples in place.
    void processPairRun(tFLOAT* left, tFLOAT* right, int m) noexcept;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_damping;
};

void reverb_2_register(ovxModuleCoreList& cores);

extern template class reverb_2<float, 0>;
extern template class reverb_2<double, 1>;
