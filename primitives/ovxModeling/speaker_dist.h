#pragma once
// A loudspeaker driver's nonlinearity in two stages, run at twice the sample rate: stage A bends
// the rate of change of the signal (cone velocity) with a logarithmic curve, stage B bends the
// integrated signal (cone excursion) with an arctangent curve. Each curve lives in a 2048-entry
// table rebuilt whenever its stage's stress changes; the cabinet module and the speaker model each
// own one, driven by the "Stress, Type A" and "Stress, Type B" parameters.
//
// Threads: the owner keeps preparation and processing apart (both run under the engine lock).
// prepareStage1/2 allocate only at the first build of their table; process never allocates.

#include "ovxCrackers.h"
#include "ovxcAutoLut.h"
#include "ovxcDiffInt.h"
#include "ovxcGenfilter.h"
#include "ovxcRecordFields.h"

#include <cmath>
#include <cstdint>

// The distortion settings inside the owners' preset blocks: 24 bytes, little-endian.
struct speakerDistRecord : ovxcStoredRecord<speakerDistRecord, 24>
{
    ovxcRecordFloat stressA;          // "Stress, Type A" (parameter 173)
    ovxcRecordFloat stressB;          // "Stress, Type B" (parameter 174)
    ovxcRecordFloat highPassFactorA;  // factor of stage A's high-pass corner; below 1 or invalid: 20
    ovxcRecordFloat highPassFactorB;  // factor of stage B's high-pass corner; below 1 or invalid: 30
    std::uint8_t reserved[8];         // never read
};
static_assert(sizeof(speakerDistRecord) == 24);

template <typename tFLOAT, int tQUALITYMODE>
class speaker_dist : public ovxcLutTransferFunction<tFLOAT, tQUALITYMODE>
{
public:
    using T = tFLOAT;
    static constexpr int kTableSize = 2048;
    // Stresses are held to the stock range 0..10 where they are used; the record keeps its value.
    static constexpr float kMaxStress = 10.0f;

    // Any thread; no allocation. Tables empty, filters at their defaults: prepare both stages
    // before the first process.
    speaker_dist();
    ~speaker_dist() override = default;

    speaker_dist(const speaker_dist&) = delete;
    speaker_dist& operator=(const speaker_dist&) = delete;

    // The curve of the table being built (identity while bypassed). Preparation only.
    T transfer(T x) override;

    // Owner's preparation or parameter change; allocates at the first build only. Rebuild the
    // stage's table and differentiator-integrator for the rate, then restart the shared part
    // (channel history, both filters and their histories, the output gain from both stresses).
    void prepareStage1(T sampleRate, const speakerDistRecord* settings);
    void prepareStage2(T sampleRate, const speakerDistRecord* settings);

    // Audio thread, no allocation: one sample of channel 0 or 1.
    T process(T x, int channel) noexcept
    {
        const int c = channel;
        const T m = (m_prevInput[c] + x) / T(2);
        m_prevInput[c] = x;
        const T m1 = m_antiAliasFilter.processBiquad(m, c);
        const T x1 = m_antiAliasFilter.processBiquad(x, c);
        const T p = m_decimationFilter.processBiquad(stageChain(m1, c), c);
        const T q = m_decimationFilter.processBiquad(stageChain(x1, c), c);
        return (p + q) / T(2) * m_outputGain;
    }

    // Audio thread, no allocation: `n` samples of channel 0 or 1 in place, each exactly as process
    // gives it. The recursions of a run go side by side with those of the runs before it, the
    // bends (no recursion) lane by lane on the wide unit where the processor has one.
    void processBlock(T* x, int n, int channel) noexcept;

    // Audio thread, no allocation: `n` samples of channels 0 and 1 in place, each exactly as
    // processBlock gives it, the two channels on the lanes of one vector.
    void processPair(T* left, T* right, int n) noexcept;

    // The stress a record's field stands for at use: sanitised, then held to 0..kMaxStress.
    static float usableStress(float stored) noexcept;

    ovxcAutoLut<kTableSize, 1, T, tQUALITYMODE> m_tableA;   // over [0, 2), step 1/1024
    ovxcAutoLut<kTableSize, 1, T, tQUALITYMODE> m_tableB;   // over [0, 100), step 100/2048
    bool m_logMode = false;   // the curve transfer() evaluates: true log (stage A), false atan (B)
    bool m_bypass = false;    // transfer() is the identity (stress below 0.03)
    T m_k = 0;                // input scale of the curve being built
    T m_g = 0;                // output scale of the curve being built
    // Audio thread state from here on.
    ovxcDiffint<T, tQUALITYMODE> m_diffA;   // stage A, set up for twice the rate
    ovxcDiffint<T, tQUALITYMODE> m_diffB;   // stage B, set up for twice the rate
    T m_prevInput[2] = {0, 0};
    ovxcGenfilter<T, tQUALITYMODE> m_antiAliasFilter;    // on the doubled input stream
    ovxcGenfilter<T, tQUALITYMODE> m_decimationFilter;   // on the doubled output stream
    T m_outputGain = 1;

private:
    void resetShared(T sampleRate, const speakerDistRecord* settings);

    static T sign(T v) noexcept { return v > T(0) ? T(1) : T(-1); }

    // The bends of a run of the doubled stream in place, each from its differentiator's carried
    // input: stage A's of the rate of change (the run's samples in, the bent differences out),
    // stage B's of the excursion (the high-passed integral in, the bent curve's differences out).
    void bendRateOfChange(T* s, int count, int c) noexcept;
    void bendExcursion(T* s, int count, int c) noexcept;

    // processBlock over tCOUNT channels (channel k of x is channel k here) side by side.
    template <int tCOUNT>
    void processStreams(T* const (&x)[tCOUNT], int n, int firstChannel) noexcept;

    // A table value at a position (|v| x entries per unit); beyond the last entry the line through
    // the last two continues. The branch is taken in floating point, so a NaN or an infinity never
    // reaches an integer conversion: it passes on, and the owner's engine finds it at the output
    // and prepares the owner again, which clears every history here.
    static T lookupMagnitude(const ovxcAutoLut<kTableSize, 1, T, tQUALITYMODE>& table, T position) noexcept
    {
        return table.lookupPosition(position, 0);
    }

    // Steps a to h for one sample of the doubled stream.
    T stageChain(T s, int c) noexcept
    {
        const T r = m_diffA.rateRatio;
        const T leak = m_diffA.leakShort;
        const T d = (s - m_diffA.previousInput[c]) * r;
        m_diffA.previousInput[c] = s;
        const T u = sign(d) * lookupMagnitude(m_tableA, std::fabs(d) * m_tableA.m_invStep);
        const T iA = (m_diffA.integratorState[c] + u) * leak;
        m_diffA.integratorState[c] = iA;
        const T h = m_diffA.highPass.processFirstOrder(iA, c);
        const T iB = (m_diffB.integratorState[c] + h / r) * leak;
        m_diffB.integratorState[c] = iB;
        const T v = m_diffB.highPass.processFirstOrder(iB, c);
        const T z = sign(v) * lookupMagnitude(m_tableB, (std::fabs(v) / r) * m_tableB.m_invStep);
        const T o = (z - m_diffB.previousInput[c]) * r;
        m_diffB.previousInput[c] = z;
        return o;
    }
};

extern template class speaker_dist<float, 0>;
extern template class speaker_dist<double, 1>;
