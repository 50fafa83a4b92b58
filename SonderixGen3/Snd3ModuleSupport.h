#pragma once
// What the product's modules share beside the module core and its preset-block base
// (ovxcPresetBlockModule): the scope of OnPrepare, stored levels and filter records held where they
// drive the sound, samples that are not numbers kept out of the modules' memories, and table
// rebuilds made outside the engine lock. Memories that such a sample poisoned anyway are cleared
// with ovxcClearNonFinite (ovxcNonFiniteState.h).

#include "Sn_miscCoreAccess.h"
#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcFilterLimits.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcModuleCore.h"
#include "ovxcNonFiniteState.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSampleBuffer.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// The scope trace of a module's OnPrepare: "<module><float, 0>::OnPrepare" in the real-time build,
// "<module><double, 1>::OnPrepare" in the mix-down build. Inside a member of a module template.
#define SND3_PREPARE_SCOPE(sourceFile, moduleText)                                                   \
    ovxScopeTrace prepareScope((sourceFile), __LINE__,                                               \
                               tQUALITYMODE == 1 ? moduleText "<double, 1>::OnPrepare"               \
                                                 : moduleText "<float, 0>::OnPrepare")

// The gain of a stored level in dB: sanitised, held to the engine's level range, the silent level
// giving 0.
inline float snd3LevelGain(float storedDb)
{
    return ovxDbToGain(ovxLimitLevelDb(ovxCrackers::fixFloat(storedDb)));
}

// A knob's value from a field that stores it scaled: the stored value (sanitised) over the scale,
// held to the float range, so a read of any stored value stays finite.
inline float snd3Unscaled(float stored, float scale)
{
    const double knob = static_cast<double>(ovxCrackers::fixFloat(stored)) / static_cast<double>(scale);
    return static_cast<float>(std::clamp(knob, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

// x, or 0 when x is infinite or not a number (an exact exponent test, no floating-point compare).
inline float snd3FiniteOrSilence(float x)
{
    return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) != 0x7F800000u ? x : 0.0f;
}
inline double snd3FiniteOrSilence(double x)
{
    return (std::bit_cast<std::uint64_t>(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull ? x : 0.0;
}

// The first 20 bytes of a stored filter record (its last 16 bytes stay): a design at level 0 dB.
inline void snd3SetFilterRecord(ovxcFilterRecord& record, float hz, float gainDb, float q, std::int32_t type)
{
    record.frequency = hz;
    record.gainDb = gainDb;
    record.q = q;
    record.levelDb = 0.0f;
    record.type = type;
}

// Where a filter's band gain and Q drive its design: no editor goes beyond +-32 dB or a Q of 10,
// while a damaged preset or an odd host value (1e30) would make the filter's output grow without
// bound. The held values keep every design stable and its output finite.
inline constexpr float kSnd3HeldFilterDb = 32.0f;
inline float snd3HeldFilterGainDb(float storedDb) { return ovxcKnobValue(storedDb, -kSnd3HeldFilterDb, kSnd3HeldFilterDb); }
inline float snd3HeldFilterQ(float storedQ) { return ovxcKnobValue(storedQ, 0.05f, ovxcFilterRecord::kHeldQ); }

// A stored filter record as a stage designs from it: the record's own holds (ovxcFilterRecord::
// heldForUse), the band gain held further to +-32 dB. The block keeps what it holds.
inline ovxcFilterRecord snd3FilterRecordForUse(const ovxcFilterRecord& stored)
{
    ovxcFilterRecord held = stored.heldForUse();
    held.gainDb = snd3HeldFilterGainDb(stored.gainDb);
    return held;
}

// A filter designed from a stored record (type 0: flat), with the holds above.
template <typename tFLOAT, int tQUALITYMODE>
void snd3DesignFromRecord(ovxcGenfilter<tFLOAT, tQUALITYMODE>& filter, tFLOAT sampleRate, const ovxcFilterRecord& stored)
{
    const ovxcFilterRecord held = snd3FilterRecordForUse(stored);
    filter.setFromRecord(sampleRate, &held);
}

// x is a number and not infinite (an exact exponent test, no floating-point compare). The modules
// let a sample that is not one pass as it came, without letting it into any memory: a NaN settled in
// a delay line would come out again long after the engine's guard dealt with the block that brought
// it.
inline bool snd3IsFinite(float x) noexcept { return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) != 0x7F800000u; }
inline bool snd3IsFinite(double x) noexcept
{
    return (std::bit_cast<std::uint64_t>(x) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

// snd3IsFinite for all of x[0] to x[n - 1]: single precision four samples at a time, with one test
// at the end of the run in place of one a sample.
template <typename tFLOAT>
bool snd3AllFinite(const tFLOAT* x, int n) noexcept
{
    int i = 0;
    if constexpr (std::is_same_v<tFLOAT, float>)
    {
        typedef std::uint32_t Bits __attribute__((vector_size(16)));
        typedef std::int32_t Mask __attribute__((vector_size(16)));
        Mask any{};
        for (; i + 4 <= n; i += 4)
        {
            Bits b;
            std::memcpy(&b, x + i, sizeof b);
            any |= (b & 0x7F800000u) == 0x7F800000u;
        }
        if ((any[0] | any[1] | any[2] | any[3]) != 0)
            return false;
    }
    for (; i < n; ++i)
        if (!snd3IsFinite(x[i]))
            return false;
    return true;
}

// Runs step(x, channel) over every sample of the first one or two channels of a block, in place. A
// sample that is not a finite number reaches the step as silence and is passed on as it came: it
// would otherwise settle in delay lines and filter memories and come out again long after the
// engine's guard dealt with the block that brought it.
template <typename tFLOAT, typename tSTEP>
void snd3ForEachSample(ovxcSampleBuffer<tFLOAT>* buffers, int frames, int channelCount, tSTEP&& step)
{
    const int channels = channelCount < 2 ? channelCount : 2;
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* x = buffers[c].data;
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT in = x[i];
            const tFLOAT safe = snd3FiniteOrSilence(in);
            const tFLOAT out = step(safe, c);
            x[i] = safe == in ? out : in;
        }
    }
}

// The length of the runs snd3ForEachSampleAround and snd3ForEachSampleAhead take a model over.
inline constexpr int kSnd3AheadRun = 64;

// Runs head(x, i, channel), then body(h, i, channel), then tail(y, i, channel) over every sample of
// the first one or two channels of a block, in place, for a model whose first steps read nothing of
// what its later ones leave (a preamp's input stage at full supply, ahead of stages that read the
// supply the output stage draws), and whose last steps leave nothing the others read (the output
// filters after the transformer). head takes each run of at most kSnd3AheadRun frames first, body
// then takes head's results h sample by sample, and tail takes body's results y (h and y of any
// value type); i is the sample's place in its run. Each step sees its own samples in the order
// snd3ForEachSample gives them, so the results are the same, while the latency of head and tail
// leaves the chain that one sample waits on before the next. Samples that are not finite numbers
// reach head as silence and are passed on as they came.
template <typename tFLOAT, typename tHEAD, typename tBODY, typename tTAIL>
void snd3ForEachSampleAround(ovxcSampleBuffer<tFLOAT>* buffers, int frames, int channelCount, tHEAD&& head,
                             tBODY&& body, tTAIL&& tail)
{
    const int channels = channelCount < 2 ? channelCount : 2;
    using Head = std::invoke_result_t<tHEAD&, tFLOAT, int, int>;
    Head h[kSnd3AheadRun];
    std::invoke_result_t<tBODY&, Head&, int, int> y[kSnd3AheadRun];
    for (int c = 0; c < channels; ++c)
        for (int start = 0; start < frames; start += kSnd3AheadRun)
        {
            tFLOAT* io = buffers[c].data + start;
            const int n = frames - start < kSnd3AheadRun ? frames - start : kSnd3AheadRun;
            for (int i = 0; i < n; ++i)
                h[i] = head(snd3FiniteOrSilence(io[i]), i, c);
            for (int i = 0; i < n; ++i)
                y[i] = body(h[i], i, c);
            for (int i = 0; i < n; ++i)
            {
                const tFLOAT out = tail(y[i], i, c);
                if (snd3FiniteOrSilence(io[i]) == io[i])
                    io[i] = out;
            }
        }
}

// The same without a tail: body's results are the block's.
template <typename tFLOAT, typename tHEAD, typename tBODY>
void snd3ForEachSampleAhead(ovxcSampleBuffer<tFLOAT>* buffers, int frames, int channelCount, tHEAD&& head,
                            tBODY&& body)
{
    snd3ForEachSampleAround(buffers, frames, channelCount, head, body, [](tFLOAT y, int, int) { return y; });
}

// A run of n frames of a block (io) into a model's own samples x, a sample that is not a finite
// number as silence, and the model's results back, where the block held a finite number.
template <typename tFLOAT>
void snd3RunIn(const tFLOAT* io, int n, tFLOAT* x)
{
    for (int i = 0; i < n; ++i)
        x[i] = snd3FiniteOrSilence(io[i]);
}

template <typename tFLOAT>
void snd3RunOut(tFLOAT* io, int n, const tFLOAT* x)
{
    for (int i = 0; i < n; ++i)
        if (snd3FiniteOrSilence(io[i]) == io[i])
            io[i] = x[i];
}

// Runs run(x, n, channel) over the first one or two channels of a block, a run of at most
// runFrames frames at a time (x holds runFrames samples, the model's own), for a model whose
// steps take a whole run each. Samples that are not finite numbers reach run as silence and are
// passed on as they came, as snd3ForEachSample passes them.
template <typename tFLOAT, typename tRUN>
void snd3ForEachRun(ovxcSampleBuffer<tFLOAT>* buffers, int frames, int channelCount, tFLOAT* x, int runFrames,
                    tRUN&& run)
{
    const int channels = channelCount < 2 ? channelCount : 2;
    for (int c = 0; c < channels; ++c)
        for (int start = 0; start < frames; start += runFrames)
        {
            tFLOAT* io = buffers[c].data + start;
            const int n = frames - start < runFrames ? frames - start : runFrames;
            snd3RunIn(io, n, x);
            run(x, n, c);
            snd3RunOut(io, n, x);
        }
}

// The spare of a table built aside: claimed by one parameter change at a time through a flag that
// is never waited for.
class snd3AsideSpare
{
public:
    bool claim() noexcept { return !m_busy.test_and_set(std::memory_order_acquire); }
    void release() noexcept { m_busy.clear(std::memory_order_release); }

private:
    std::atomic_flag m_busy = ATOMIC_FLAG_INIT;
};

// A parameter change whose table rebuild the audio thread should not wait for:
//   snapshot()        under the engine lock: the inputs the table is built from;
//   build(snapshot)   outside the lock: the new table into the spare (which only the claimant touches);
//   install()         under the lock: stores the value and swaps the spare in;
//   inPlace()         under the lock: the plain change (stores and rebuilds where the audio thread reads).
// install runs only when the inputs are still those of the snapshot; when another thread changed them
// meanwhile, or the spare is claimed by another change, the change is made in place. A caller that
// already holds the lock (automation, OnPrepare) gets the same result, only without the benefit.
// Any thread but the audio thread's processing; the spare's tables are allocated beforehand.
template <typename tSNAPSHOT, typename tBUILD, typename tINSTALL, typename tINPLACE>
bool snd3ChangeBuiltAside(Sn_miscCoreAccess& module, snd3AsideSpare& spare, tSNAPSHOT snapshot, tBUILD build,
                          tINSTALL install, tINPLACE inPlace)
{
    if (!spare.claim())
    {
        module.lockEngine();
        const bool answer = inPlace();
        module.unlockEngine();
        return answer;
    }
    module.lockEngine();
    const auto before = snapshot();
    module.unlockEngine();
    build(before);
    module.lockEngine();
    const bool answer = snapshot() == before ? install() : inPlace();
    module.unlockEngine();
    spare.release();
    return answer;
}
