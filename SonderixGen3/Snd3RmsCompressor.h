#pragma once
// The RMS compressor that the studio compressor modules share: the four stored settings at the
// start of their preset blocks (attack, release, threshold, ratio), the parameters that set them,
// the gain of one sample frame and the gain-reduction meter.
//
// Threads: prepare and the parameter operations under the engine lock; the frame gain on the audio
// thread under the same lock. Nothing here allocates.

#include "Snd3ModuleSupport.h"
#include "ovxCompressorRMS.h"

#include <algorithm>
#include <cstddef>

// The first 16 bytes of the compressors' preset blocks.
struct SND3_COMPRESSOR_SETTINGS
{
    float attackMs;     // 206
    float releaseMs;    // 207
    float thresholdDb;  // 111
    float ratio;        // 110
};
static_assert(sizeof(SND3_COMPRESSOR_SETTINGS) == 16);

template <typename tFLOAT, int tQUALITYMODE>
class snd3RmsCompressor
{
public:
    enum : int
    {
        kRatio = 110,
        kThreshold = 111,
        kMeter = 120,
        kAttack = 206,
        kRelease = 207,
    };
    // Ratios below this act as it (the slope of the gain law is its inverse).
    static constexpr float kLowestRatio = 0.01f;

    static void writeDefaults(SND3_COMPRESSOR_SETTINGS& s)
    {
        s.attackMs = 10.0f;
        s.releaseMs = 100.0f;
        s.thresholdDb = -24.0f;
        s.ratio = 4.0f;
    }

    // The detector at the sample rate from the settings (sanitised), its state cleared.
    void prepare(const SND3_COMPRESSOR_SETTINGS& s, tFLOAT sampleRate)
    {
        m_compressor.setSampleRate(sampleRate);
        m_compressor.setAttack(tFLOAT(ovxCrackers::fixFloat(s.attackMs)));
        m_compressor.setRelease(tFLOAT(ovxCrackers::fixFloat(s.releaseMs)));
        m_compressor.setRatio(slopeOf(s.ratio));
        m_compressor.setThresholdDb(tFLOAT(ovxCrackers::fixFloat(s.thresholdDb)));
        m_compressor.resetState();
    }

    // The detector at rest, as after a long silence: for an owner switched on again, whose
    // detector still holds the level of what it played before. No allocation.
    void rest() noexcept { m_compressor.resetState(); }

    // One parameter write: the field takes the value as given, the detector follows at once.
    // Answers whether the id is one of the four settings.
    bool setParameter(SND3_COMPRESSOR_SETTINGS& s, int id, float f)
    {
        switch (id)
        {
        case kRatio:
            s.ratio = f;
            m_compressor.setRatio(slopeOf(f));
            return true;
        case kThreshold:
            s.thresholdDb = f;
            m_compressor.setThresholdDb(tFLOAT(ovxCrackers::fixFloat(f)));
            return true;
        case kAttack:
            s.attackMs = f;
            m_compressor.setAttack(tFLOAT(ovxCrackers::fixFloat(f)));
            return true;
        case kRelease:
            s.releaseMs = f;
            m_compressor.setRelease(tFLOAT(ovxCrackers::fixFloat(f)));
            return true;
        default:
            return false;
        }
    }

    // One parameter read (sanitised), or the meter. Answers whether the id is one of the four
    // settings; the meter is written but answered false (it is no parameter to map or automate).
    bool getParameter(const SND3_COMPRESSOR_SETTINGS& s, int id, float* f) const
    {
        switch (id)
        {
        case kRatio: *f = ovxCrackers::fixFloat(s.ratio); return true;
        case kThreshold: *f = ovxCrackers::fixFloat(s.thresholdDb); return true;
        case kAttack: *f = ovxCrackers::fixFloat(s.attackMs); return true;
        case kRelease: *f = ovxCrackers::fixFloat(s.releaseMs); return true;
        case kMeter: *f = gainReductionDb(); return false;
        default: return false;
        }
    }

    // The reduction the gain law applies now, in dB: (1 - 1/ratio) x the smoothed overshoot,
    // never negative (a ratio below 1 raises the level instead).
    float gainReductionDb() const
    {
        const double reduction = (1.0 - double(m_compressor.ratio)) * double(m_compressor.envelopeDb);
        return reduction > 0.0 ? static_cast<float>(reduction) : 0.0f;
    }

    // Audio thread: the gain of one frame whose detector power is `power` (L^2 + R^2, or 2 x^2 for
    // one channel).
    tFLOAT frameGain(tFLOAT power) noexcept
    {
        const tFLOAT g = m_compressor.computeGain(power);
        return g < maxGain() ? g : maxGain();
    }

    const ovxCompressorRMS<tFLOAT, tQUALITYMODE>& compressor() const { return m_compressor; }

private:
    // The most a ratio below 1 (an upward expander above the threshold) raises the level: +12 dB.
    // The gain law alone gives +2376 dB at a ratio of 0 and 24 dB of overshoot.
    static tFLOAT maxGain() noexcept { return tFLOAT(3.9810717f); }
    static tFLOAT slopeOf(float ratio) { return tFLOAT(1.0f / std::max(ovxCrackers::fixFloat(ratio), kLowestRatio)); }

    ovxCompressorRMS<tFLOAT, tQUALITYMODE> m_compressor;
};
