#pragma once
// What the product's modules share beside the module core: their preset blocks copied in and out,
// the scope of OnPrepare, stored values held where they drive the sound, and table rebuilds made
// outside the engine lock.

#include "Sn_miscCoreAccess.h"
#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcFilterRecord.h"
#include "ovxcModuleCore.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <bit>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The scope trace of a module's OnPrepare: "<module><float, 0>::OnPrepare" in the real-time build,
// "<module><double, 1>::OnPrepare" in the mix-down build. Inside a member of a module template.
#define SND3_PREPARE_SCOPE(sourceFile, moduleText)                                                   \
    ovxScopeTrace prepareScope((sourceFile), __LINE__,                                               \
                               tQUALITYMODE == 1 ? moduleText "<double, 1>::OnPrepare"               \
                                                 : moduleText "<float, 0>::OnPrepare")

// A stored preset block copied in: at most the block's size, whatever count the caller hands over
// (a longer stored block brings nothing beyond it; a shorter one leaves the rest as it is).
inline void snd3CopyIntoBlock(void* block, std::size_t blockSize, const unsigned char* data, int size)
{
    if (!data || size <= 0)
        return;
    std::memcpy(block, data, std::min(static_cast<std::size_t>(size), blockSize));
}

// A new[] copy of a preset block, as OnGetPreset answers it (the caller frees it).
inline unsigned char* snd3CopyOfBlock(const void* block, std::size_t blockSize)
{
    auto* copy = new unsigned char[blockSize];
    std::memcpy(copy, block, blockSize);
    return copy;
}

// A stored float as the sound uses it: sanitised (a denormal reads 0, NaN and infinities 0.5) and
// held to lo..hi. The block keeps what it was given.
inline float snd3Held(float stored, float lo, float hi)
{
    return ovxcClampValue(ovxCrackers::fixFloat(stored), lo, hi);
}

// The gain of a stored level in dB: sanitised, held to the engine's level range, the silent level
// giving 0.
inline float snd3LevelGain(float storedDb)
{
    return ovxDbToGain(ovxLimitLevelDb(ovxCrackers::fixFloat(storedDb)));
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

// The base of a module whose settings are one plain preset block tBLOCK (a stored format: its bytes
// are the block's bytes). Copies it in (at most its size; without data the module's defaults) and
// out. The block starts all zero; the module's constructor then writes its defaults.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3BlockModule : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Block = tBLOCK;

    explicit snd3BlockModule(Sn_miscNativeAccess* engine) : Core(engine)
    {
        std::memset(static_cast<void*>(&m_block), 0, sizeof m_block);
    }

    // Recomputes nothing: the block reaches the sound at the next OnPrepare.
    bool setPresetBlock(const unsigned char* data, int size) override
    {
        if (data)
            snd3CopyIntoBlock(&m_block, sizeof m_block, data, size);
        else
            writeDefaults();
        return true;
    }
    int presetDataSize() override { return static_cast<int>(sizeof(tBLOCK)); }
    unsigned char* OnGetPreset() override { return snd3CopyOfBlock(&m_block, sizeof m_block); }

    const tBLOCK& block() const { return m_block; }

protected:
    // The module's defaults into the block; the bytes it does not name stay as they are.
    virtual void writeDefaults() = 0;

    // Runs step(x, channel) over every sample of the first one or two channels, in place. A sample
    // that is not a finite number reaches the step as silence and is passed on as it came: it would
    // otherwise settle in delay lines and filter memories and come out again long after the engine's
    // guard dealt with the block that brought it.
    template <typename tSTEP>
    static void forEachSample(Buffer* buffers, int frames, int channelCount, tSTEP&& step)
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

    tBLOCK m_block;
};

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
