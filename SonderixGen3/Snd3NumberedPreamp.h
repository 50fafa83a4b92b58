#pragma once
// The frame of the numbered preamps (pre_01 to pre_08): mono modules of the "Preamps" category whose
// stored settings are one plain block (ovxcPresetBlockModule) and whose chains are built from the
// tube, tone-stack, volume-pot, diode and filter primitives. The frame holds what the eight share:
// the block's guard words, the tone knobs and their two id families, the preamp output level (its
// own, applied inside processBlock, apart from the core's level 275), the dB law of its attenuation
// and the ranges at which stored values are held where they drive the sound.
//
// Threads: as the module core. Parameter writes and OnPrepare under the engine lock; processBlock
// on the audio thread under the engine lock, allocation-free.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcDiode.h"
#include "ovxcGenfilter.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTube3.h"

#include <cstdint>

// Parameter ids the numbered preamps answer (names of the engine's parameter table).
constexpr int OVX_PARAM_PREAMP_GAIN = 0;             // "Preamp Gain" (pre_01)
constexpr int OVX_PARAM_PREAMP_BASS_OLD = 1;         // "Bass (tone control)"
constexpr int OVX_PARAM_PREAMP_MIDDLE_OLD = 2;       // "Mid (tone control)"
constexpr int OVX_PARAM_PREAMP_TREBLE_OLD = 3;       // "Treble (tone control)"
constexpr int OVX_PARAM_PREAMP_FEATURE_1 = 19;       // "Enable or disable feature 1" (pre_04: deep)
constexpr int OVX_PARAM_PREAMP_FEATURE_2 = 20;       // "Enable or disable feature 2" (pre_05: bright)
constexpr int OVX_PARAM_PREAMP_LEVEL_OLD = 28;       // "Output level"
constexpr int OVX_PARAM_PREAMP_GAIN_1 = 106;         // "Gain type 1"
constexpr int OVX_PARAM_PREAMP_GAIN_2 = 107;         // "Gain type 2"
constexpr int OVX_PARAM_PREAMP_TREMOLO_DEPTH = 166;  // "Tremolo depth"
constexpr int OVX_PARAM_PREAMP_TREMOLO_SPEED = 167;  // "Tremolo speed"
constexpr int OVX_PARAM_PREAMP_PRESENCE_OLD = 199;   // "Presence"
constexpr int OVX_PARAM_PREAMP_BASS = 244;           // "Amp Bass (tone control)"
constexpr int OVX_PARAM_PREAMP_MIDDLE = 245;         // "Amp Mid (tone control)"
constexpr int OVX_PARAM_PREAMP_TREBLE = 246;         // "Amp Treble (tone control)"
constexpr int OVX_PARAM_PREAMP_PRESENCE = 247;       // "Amp Presence"
constexpr int OVX_PARAM_PREAMP_LEVEL = 249;          // "Preamp Output level"

// The preamp output level's control range (dB) and the knobs' (0..10). A stored value beyond them
// (a damaged preset, an odd host) is held to them where it drives the sound; the block keeps it.
inline constexpr float kSnd3PreampLevelDb = 32.0f;
inline constexpr float kSnd3PreampKnobMax = 10.0f;

// A knob as the chain uses it: sanitised, held to 0..10.
inline float snd3PreampKnob(float stored) noexcept
{
    return ovxcKnobValue(stored, 0.0f, kSnd3PreampKnobMax);
}
// The preamp output level as the chain uses it: sanitised, held to -32..32 dB, silence kept.
inline float snd3PreampLevelDb(float stored) noexcept
{
    return ovxcKnobLevelDb(stored, -kSnd3PreampLevelDb, kSnd3PreampLevelDb);
}
// The linear factor of an attenuation value a (dB): e^(a / 8.656) in single precision, 0 for the
// silence value (and anything below) or NaN.
inline float snd3AttenuationGain(float a) noexcept
{
    return ovxDbToLinear(a);
}
// An attenuation formed in double precision and rounded to single before the law (pre_03, 04, 05).
inline float snd3AttenuationGain(double a) noexcept
{
    return ovxDbToLinear(static_cast<float>(a));
}

// A tube record: the type's defaults (all 180 bytes rewritten), ready for the module's overrides.
inline ovxcTubeRecord& snd3TubeDefaults(ovxcTubeRecord& record, std::int32_t type)
{
    ovxcTube3<float, 0>::setDefaultRecord(type, record);
    return record;
}

// The knobs and type of a tone-stack record (the other bytes stay).
inline void snd3ToneDefaults(ovxcTonestackRecord& record, float knobs, std::int32_t type)
{
    record.bass = knobs;
    record.middle = knobs;
    record.treble = knobs;
    record.typeId = type;
}

template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3NumberedPreamp : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Tonestack = ovxcTonestack<tFLOAT, tQUALITYMODE>;
    using Split = ovxcSignalSplit<tFLOAT, tQUALITYMODE>;
    using Diode = ovxcDiode<tFLOAT, tQUALITYMODE>;

    // `name` is the catalogue name, a string literal.
    snd3NumberedPreamp(Sn_miscNativeAccess* engine, const char* name)
        : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>(engine), m_name(name)
    {
        this->guardPresetBlock();
    }
    // A corrupt guard word found at deletion goes to the session log, never into a box.
    ~snd3NumberedPreamp() override
    {
        if (this->traceCorruptGuardBytes())
            trace("SonderixGen3/Snd3NumberedPreamp", __LINE__, OVX_LOG_BUG,
                  "Module %s had corrupt guard bytes when it was deleted", m_name);
    }

    const char* moduleName() override { return m_name; }
    int moduleCategory() override { return OVX_CATEGORY_PREAMPS; }
    int maxChannels() override { return 1; }

    // The preamp output level's linear factor, applied last in processBlock (tests read it).
    tFLOAT outputGain = 0;

protected:
    // The tone knobs (1/244, 2/245, 3/246): stores the value in the block's record and gives the
    // held knob to the tone stack, which rebuilds. False for any other id. Under the engine lock.
    static bool setToneKnob(int id, float value, ovxcTonestackRecord& stored, Tonestack& stack)
    {
        switch (id)
        {
        case OVX_PARAM_PREAMP_BASS_OLD:
        case OVX_PARAM_PREAMP_BASS:
            stored.bass = value;
            stack.setBass(tFLOAT(snd3PreampKnob(value)));
            return true;
        case OVX_PARAM_PREAMP_MIDDLE_OLD:
        case OVX_PARAM_PREAMP_MIDDLE:
            stored.middle = value;
            stack.setMiddle(tFLOAT(snd3PreampKnob(value)));
            return true;
        case OVX_PARAM_PREAMP_TREBLE_OLD:
        case OVX_PARAM_PREAMP_TREBLE:
            stored.treble = value;
            stack.setTreble(tFLOAT(snd3PreampKnob(value)));
            return true;
        default: return false;
        }
    }
    // The preamp output level and the tone knobs read back sanitised; false for any other id.
    static bool getLevelOrToneKnob(int id, float levelDb, const ovxcTonestackRecord& stored, float* f)
    {
        float value;
        switch (id)
        {
        case OVX_PARAM_PREAMP_LEVEL_OLD:
        case OVX_PARAM_PREAMP_LEVEL: value = levelDb; break;
        case OVX_PARAM_PREAMP_BASS_OLD:
        case OVX_PARAM_PREAMP_BASS: value = stored.bass; break;
        case OVX_PARAM_PREAMP_MIDDLE_OLD:
        case OVX_PARAM_PREAMP_MIDDLE: value = stored.middle; break;
        case OVX_PARAM_PREAMP_TREBLE_OLD:
        case OVX_PARAM_PREAMP_TREBLE: value = stored.treble; break;
        default: return false;
        }
        if (f)
            *f = ovxCrackers::fixFloat(value);
        return true;
    }
    // A sanitised stored float into the caller's float result; true.
    static bool readFloat(float stored, float* f)
    {
        if (f)
            *f = ovxCrackers::fixFloat(stored);
        return true;
    }

    // The tone stack at the rate from the block's record, its knobs held to 0..10 (the block keeps
    // what it holds): one rebuild, all switches off.
    static void configureTonestack(Tonestack& stack, tFLOAT rate, const ovxcTonestackRecord& stored)
    {
        ovxcTonestackRecord held = stored;
        held.bass = snd3PreampKnob(stored.bass);
        held.middle = snd3PreampKnob(stored.middle);
        held.treble = snd3PreampKnob(stored.treble);
        stack.configure(rate, held);
    }

    // The engine's processing rate (four times the host rate in the mix-down engine).
    tFLOAT rate() { return static_cast<tFLOAT>(this->getHostSampleRate()); }

private:
    const char* m_name;
};

// One diode stage's table for a built-in diode type (the record is not stored), smoothed.
template <typename tFLOAT, int tQUALITYMODE>
void snd3ConfigureDiode(ovxcDiode<tFLOAT, tQUALITYMODE>& diode, tFLOAT rate, int type)
{
    ovxcDiodeRecord record;
    ovxcDiode<tFLOAT, tQUALITYMODE>::clearRecord(&record);
    ovxcDiode<tFLOAT, tQUALITYMODE>::setDefaultRecord(type, &record);
    diode.configure(rate, &record, true);
}
