#pragma once
// What the four named preamps (pre_velkorTorrent, pre_velkorGlowcrest, pre_velkorHeron25,
// pre_velkorKRQ) share: their knob and level laws, and the convolution spring reverb of the two
// combo preamps, whose impulse is read away from the audio path and kept across preparations.

#include "IRSettings.h"
#include "Sn_fftconv.h"
#include "Snd3FamilyBlocks.h"
#include "Snd3ModuleSupport.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"
#include "ovxcTapers.h"

#include <cstdint>
#include <memory>

class wxString;

// A knob of 0..10 through the pot law r^(2 (1 - x / 10)), x held to 0..10, sanitised first.
inline float snd3PotTaper(float knob, float ratio) noexcept
{
    return logTaper(ovxCrackers::fixFloat(knob) / 10.0f, ratio);
}

// The reverb knob (0..100) of a stored spring setting: ten times its mix, sanitised, and never an
// infinity: a preparation sets the knob from it, and what the knob stores back (a tenth) must read
// back the same.
inline float snd3SpringKnob(const IRSettings& stored) noexcept
{
    return ovxcScaledKnobValue(stored.mix, 10.0f);
}

// A channel's three tone knobs, sanitised, onto its tone stack: bass, middle, treble, each
// rebuilding the stack. Under the owner's lock.
template <typename tFLOAT, int tQUALITYMODE>
void snd3ApplyToneKnobs(ovxcTonestack<tFLOAT, tQUALITYMODE>& stage, const ovxcTonestackRecord& record)
{
    stage.setBass(tFLOAT(ovxCrackers::fixFloat(record.bass)));
    stage.setMiddle(tFLOAT(ovxCrackers::fixFloat(record.middle)));
    stage.setTreble(tFLOAT(ovxCrackers::fixFloat(record.treble)));
}

// The gain of a stored output level in dB less the module's own offset: exp((dB - offset) / 8.656)
// in single precision, 0 at the silent level. The stored value is sanitised and held to the knob's
// range, -32 dB up to `top` (+32 dB unless a module's knob reaches further): a damaged block or an
// odd host value plays no louder than the knob can.
inline constexpr float kSnd3LevelHeldDb = 32.0f;
inline float snd3OffsetLevelGain(float storedDb, float offsetDb, float top = kSnd3LevelHeldDb) noexcept
{
    const float d = ovxcKnobLevelDb(storedDb, -kSnd3LevelHeldDb, top) - offsetDb;
    return d == ovxSilenceDb ? 0.0f : std::exp(d / OVX_DB_SCALE);
}

// The signal stage's record as the stage is prepared from it: the input gain held to +-100 (the
// family's defaults run from 0.02 to 10) and each filter record held as the modules' filters hold
// theirs, so a damaged block cannot drive the chain beyond what its controls reach.
inline ovxcSignalIORecord snd3HeldSignalIO(const ovxcSignalIORecord& stored) noexcept
{
    ovxcSignalIORecord held = stored;
    held.nominalInputLevel = ovxcKnobValue(stored.nominalInputLevel, -100.0f, 100.0f);
    for (int k = 0; k < 3; ++k)
    {
        held.inputShaping[k] = snd3FilterRecordForUse(stored.inputShaping[k]);
        held.outputShaping[k] = snd3FilterRecordForUse(stored.outputShaping[k]);
    }
    return held;
}

// Records as the power-section stages are configured from them, with the fields that scale the
// signal held to what their editors offer: a tube's attenuation (-60..24 dB) and extra headroom
// (+-60 dB), the
// supply's influence (0..1, its defined range) and the transformer's direct part (+-1). Stored
// blocks keep what they hold; a damaged one cannot make the amplifier louder than its controls can.
inline ovxcTubeRecord snd3HeldTube(const ovxcTubeRecord& stored) noexcept
{
    ovxcTubeRecord held = stored;
    held.attenuationDb = ovxcKnobValue(stored.attenuationDb, -60.0f, 24.0f);
    held.extraHeadroomDb = ovxcKnobValue(stored.extraHeadroomDb, -60.0f, 60.0f);
    return held;
}
// A tube stage configured from a held copy of its stored record (the block keeps what it holds).
template <typename tSTAGE>
void snd3ConfigureTube(tSTAGE& stage, float sampleRate, const ovxcTubeRecord& stored)
{
    ovxcTubeRecord record = snd3HeldTube(stored);
    stage.configure(sampleRate, &record);
}
// The gate's record with its level held to the knob's 0..10.
inline ovxcDiodeGateRecord snd3HeldGate(const ovxcDiodeGateRecord& stored) noexcept
{
    ovxcDiodeGateRecord held = stored;
    held.gateLevel = ovxcKnobValue(stored.gateLevel, 0.0f, 10.0f);
    return held;
}
inline ovxcPowerSupplyRecord snd3HeldSupply(const ovxcPowerSupplyRecord& stored) noexcept
{
    ovxcPowerSupplyRecord held = stored;
    held.influence = ovxcKnobValue(stored.influence, 0.0f, 1.0f);
    return held;
}
inline ovxcTransformerRecord snd3HeldTransformer(const ovxcTransformerRecord& stored) noexcept
{
    ovxcTransformerRecord held = stored;
    held.directContribution = ovxcKnobValue(stored.directContribution, -1.0f, 1.0f);
    return held;
}

// The value a negative-feedback loop carries to the next sample, held to +-100: far beyond what a
// working power section feeds back (a few units), it keeps a loop that damaged records made unstable
// finite; a value that is not a number starts the loop over from 0.
template <typename T>
T snd3HeldFeedback(T value) noexcept
{
    constexpr T kLimit = T(100);
    if (!(value == value))
        return T(0);
    return value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value);
}

// 1 / (1/a + 1/b), in single precision; 1 when either part is not positive.
inline float snd3Parallel(float a, float b) noexcept
{
    return a > 0.0f && b > 0.0f ? 1.0f / (1.0f / a + 1.0f / b) : 1.0f;
}

// The spring reverb of a combo preamp: an FFT convolver of the springs' order and the impulse the
// block's settings record names (its folder "/reverbs/" under the installation folder).
//
// Loading: prefetch reads, conditions and transforms the file on the calling thread without
// touching the convolver, so a module can do it before the engine lock is taken; the preparation
// (under the lock) then only swaps the prepared impulse in. A preparation whose request (name, path
// mode, half rate, shaping and rate) is the one already loaded reads nothing and keeps the impulse;
// one that finds no prefetched impulse for its request reads the file itself. A file that cannot be
// used is reported once (one session-log line and the loader's one box) and the reverb plays dry
// until another request comes.
template <typename tFLOAT, int tQUALITYMODE>
class snd3SpringReverb
{
public:
    using Convolver = Sn_fftconv<tFLOAT, tQUALITYMODE>;
    static constexpr std::int32_t kReservedFrames = 8192;   // blocks up to this never allocate

    // Any thread but the audio thread, before the owner's preparation: reads the request under the
    // owner's engine lock, then reads, conditions and transforms the file without it, and hands the
    // result (and a first convolver) over under the lock again for the next prepare. Allocates,
    // reads a file.
    void prefetch(Sn_miscCoreAccess& owner, const IRSettings& settings, const wxString& folder);

    // Under the engine lock (OnPrepare): a convolver of the springs' order, holding the request's
    // impulse. False when there is no convolver (memory ran out) or its file is not usable.
    bool prepare(float sampleRate, const IRSettings& settings, const wxString& folder, const char* sourceFile);

    // For an owner that never plays the reverb: a file that cannot be used costs one session-log line
    // and no box (the previous impulse, if any, is kept). Construction or preparation path.
    void reportFailuresInTheLogOnly() { m_bLogOnly = true; }

    // After the lock is released: frees the impulse a prepare replaced.
    void releaseRetired() { m_pRetired.reset(); }

    // The owner's prepare around its core's: a new impulse read (prefetch) before the engine lock
    // while the owner is not prepared, the core's prepare (`prepareCore`, which takes the lock and
    // runs OnPrepare), then the replaced impulse freed. The read lies inside a skip section, as the
    // core's preparation does: the engine's chain edits, its program loads, a panel's module preset
    // and a new host rate all prepare under the engine lock, which the read then runs under, and
    // an audio thread that found no section open would wait at the lock for the whole file (several
    // block periods) instead of playing the section's silence, as it does for every preparation.
    template <typename tPREPARE>
    void prepareOwner(Sn_miscCoreAccess& owner, const IRSettings& settings, const wxString& folder,
                      tPREPARE&& prepareCore)
    {
        const bool loading = !owner.isPrepared();
        if (loading)
        {
            owner.skipProcessing();
            prefetch(owner, settings, folder);
        }
        prepareCore();
        if (loading)
            owner.resumeProcessing();
        releaseRetired();
    }

    // Owner's parameter path, the reverb knob of the combo preamps (0..100): the stored mix becomes
    // a tenth of it; the wet level follows the 0.3 pot law of the mix (held to 0..10) and the reverb
    // plays while the stored mix, sanitised, is above 0.02 (compared in double precision, so a stored
    // float 0.02, which lies below it, switches the reverb off).
    void setAmount(float knob, IRSettings& stored)
    {
        stored.mix = knob / 10.0f;
        const float mix = ovxCrackers::fixFloat(stored.mix);
        setMix(10.0f * snd3PotTaper(mix, 0.3f));
        setEnabled(double(mix) > 0.02);
    }

    // Owner's parameter path: wet level 0.1 x value and the enabled flag (off clears the history).
    void setMix(float value)
    {
        if (m_pConvolver)
            m_pConvolver->setMix(value);
    }
    void setEnabled(bool enabled)
    {
        if (m_pConvolver)
            m_pConvolver->setEnabled(enabled);
    }

    // Owner's OnUnprepare, no allocation: the history is cleared whole (the impulse kept) when what
    // feeds the springs held what cannot recover by itself (`fedUnsound`: its samples reached the
    // history), or when the block they play from holds such a value; a sound history plays on.
    // Answers whether it was cleared.
    bool clearNonFinite(bool fedUnsound) noexcept
    {
        if (!m_pConvolver)
            return false;
        const bool unsound = ovxcClearNonFiniteStages(m_pConvolver->m_blockIn, m_pConvolver->m_blockOut);
        if (!unsound && !fedUnsound)
            return false;
        m_pConvolver->clearHistory();
        return true;
    }

    // Audio thread: the wet sample for x (0 without a convolver, while disabled or without an impulse).
    tFLOAT process(tFLOAT x, int channel, int channels) noexcept
    {
        return m_pConvolver ? m_pConvolver->processSample(x, channel, channels) : tFLOAT(0);
    }

    Convolver* convolver() const { return m_pConvolver.get(); }
    bool loaded() const { return m_bLoaded; }
    // How many times a file was read (tests: a prepare that keeps the impulse reads none).
    int readCount() const { return m_iReads; }

private:
    struct Request
    {
        IRSettings settings{};   // the mix left out: it is the owner's parameter
        float rate = 0;
        bool valid = false;
        bool operator==(const Request& other) const;
    };
    static Request requestFor(float sampleRate, const IRSettings& settings);

    std::unique_ptr<Convolver> m_pConvolver;
    Request m_current;                                        // what the convolver holds (or refused)
    bool m_bLoaded = false;
    bool m_bLogOnly = false;
    int m_iReads = 0;
    Request m_prefetchedFor;
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> m_pPrefetched;
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> m_pRetired;
};

// The folder the combo preamps' spring impulses are named in.
wxString snd3ReverbFolder();

extern template class snd3SpringReverb<float, 0>;
extern template class snd3SpringReverb<double, 1>;
