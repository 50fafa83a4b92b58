/*
 * Sends each channel through two modulated delay voices in series, then through a shared low pass
 * and the output gain. Speed, depth, delay and feedback drive both voices, with voice B's values
 * scaled from voice A's by the constants below; the other voice settings act on one voice alone.
 * OnPrepare builds the voices from the preset block, and setParameter changes block and running
 * voices together. Depth takes its own route through setFloat, which computes the tables before
 * they are installed.
 */
#include "flanger.h"

#include "ovxcGenericNative.h"
#include "ovxStoredRecords.h"
#include "ovxcNonFiniteState.h"

#include <array>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/flanger";

// Voice B's record follows voice A's by these factors.
constexpr float kRateB = 2.71f;
constexpr float kDepthB = 0.67f;
constexpr float kDelayB = 0.39f;
constexpr float kFeedbackB = -0.85f;
// The feedback knob is stored scaled, the speed knob too.
constexpr float kFeedbackScale = 0.9f;
constexpr float kSpeedScale = 0.2f;
// The output level is heard 3 dB below the knob.
constexpr float kLevelOffsetDb = 3.0f;

// Leaves knob4 untouched: writeDefaults sets it for voice A, and voice B receives it with the
// copied record.
void setTonestack(ovxcTonestackRecord& r, float bass, float middle, float treble, std::int32_t type)
{
    r.bass = bass;
    r.middle = middle;
    r.treble = treble;
    r.typeId = type;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
flanger<tFLOAT, tQUALITYMODE>::flanger(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
    // writeDefaults fills only the block, so the gain has to be brought in line with it here.
    setOutputLevel(this->m_preset.outputLevelDb);
}

template <typename tFLOAT, int tQUALITYMODE>
void flanger<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    using ovxCrackers::fixFloat;
    ovxcChorusRecord& a = this->m_preset.voiceA;
    a.speed = 0.1f;
    a.depth = 6.0f;
    a.feedback = 6.0f;
    a.delayMs = 5.0f;
    a.bufferLength = 200.0f;
    a.width = 9.0f;
    a.mixPercent = 100.0f;
    a.coloring = 5.0f;
    snd3SetFilterRecord(a.coloringFilter[0], 278.0f, 0.0f, 0.5f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(a.coloringFilter[1], 1678.0f, 0.0f, 0.5f, OVX_FILTER_HIGH_SHELF);
    snd3SetFilterRecord(a.coloringFilter[2], 5678.0f, 0.0f, 0.7f, OVX_FILTER_HIGH_SHELF);
    setTonestack(a.tonestackSettings, 7.0f, 4.0f, 8.0f, 1);
    a.tonestackSettings.knob4 = 5.0f;
    this->m_preset.outputLevelDb = 0.0f;

    ovxcChorusRecord& b = this->m_preset.voiceB;
    // The copy gives voice B the buffer length, width, coloring and filters that no line below
    // sets, so voice A must be complete first. The derived values then come to speed 0.271, depth
    // 4.02, delay 1.95 ms and feedback -5.1.
    std::memcpy(static_cast<void*>(&b), &a, sizeof b);
    b.speed = fixFloat(a.speed) * kRateB;
    b.depth = fixFloat(a.depth) * kDepthB;
    b.delayMs = fixFloat(a.delayMs) * kDelayB;
    b.feedback = fixFloat(a.feedback) * kFeedbackB;
    b.mixPercent = 45.0f;
    setTonestack(b.tonestackSettings, 2.0f, 10.0f, 5.0f, 0);
}

template <typename tFLOAT, int tQUALITYMODE>
void flanger<tFLOAT, tQUALITYMODE>::setOutputLevel(float db)
{
    m_outputGain = tFLOAT(snd3LevelGain(ovxCrackers::fixFloat(db) - kLevelOffsetDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void flanger<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "flanger");
    this->setFloat(kOutputLevel, ovxCrackers::fixFloat(this->m_preset.outputLevelDb));
    const float rate = this->getHostSampleRate();
    const float hostRate = static_cast<float>(ovxHostRateOf<tQUALITYMODE>(rate));
    for (int c = 0; c < 2; ++c)
    {
        m_voicesA[c].setup(rate, this->m_preset.voiceA, c, hostRate);
        m_voicesB[c].setup(rate, this->m_preset.voiceB, c, hostRate);
    }
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    const tFLOAT corner = tFLOAT(5500);
    // The corner has to stay below half the rate: at 48000 Hz it is 5500 Hz, at 8000 Hz it drops
    // to 0.49 x 8000 = 3920 Hz.
    m_outputFilter.initLowPass(fs, corner < tFLOAT(0.49f) * fs ? corner : tFLOAT(0.49f) * fs, tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void flanger<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_voicesA, m_voicesB, m_outputFilter);
}

template <typename tFLOAT, int tQUALITYMODE>
void flanger<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Read once per block, so a level change is heard from the next block on.
    const tFLOAT gain = m_outputGain;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this, gain](tFLOAT x, int c) {
        // Voice A's output is voice B's input. Each channel has its own pair of voices, while the
        // one filter is told the channel by c.
        const tFLOAT v = m_voicesB[c].processFlanger(m_voicesA[c].processFlanger(x));
        return m_outputFilter.processBiquad(v, c) * gain;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool flanger<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    if (id != kDepth)
        return Core::setFloat(id, value);
    // The four voices' tables (1024 sines) are computed here, outside the engine lock, for the
    // voices' rates; copied in under it unless a prepare changed a rate meanwhile.
    struct Tables
    {
        tFLOAT values[4][256];
    } aside;
    snd3AsideSpare spare;
    // The order matters: build treats the first two as voice A, with the knob's depth, and the
    // last two as voice B, with 0.67 of it.
    Voice* voices[4] = {&m_voicesA[0], &m_voicesA[1], &m_voicesB[0], &m_voicesB[1]};
    auto rates = [&] {
        std::array<float, 4> r{};
        for (int k = 0; k < 4; ++k)
            r[static_cast<std::size_t>(k)] = voices[k]->sampleRate;
        return r;
    };
    const float depthB = value * kDepthB;
    auto build = [&](const std::array<float, 4>&) {
        for (int k = 0; k < 4; ++k)
            voices[k]->depthTable(aside.values[k], k < 2 ? value : depthB);
    };
    // Both stored depths and all four tables change in one step, so block and sound stay in
    // agreement.
    auto install = [&] {
        this->m_preset.voiceA.depth = value;
        this->m_preset.voiceB.depth = depthB;
        for (int k = 0; k < 4; ++k)
            voices[k]->setLfoTable(aside.values[k]);
        return true;
    };
    // The in-place route uses the kDepth case, which stores the same two depths.
    auto inPlace = [&] { return setParameter(id, value, 0, false); };
    return snd3ChangeBuiltAside(*this, spare, rates, build, install, inPlace);
}

template <typename tFLOAT, int tQUALITYMODE>
bool flanger<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    ovxcChorusRecord& a = this->m_preset.voiceA;
    ovxcChorusRecord& b = this->m_preset.voiceB;
    // Hands each voice its record from the block, so a case must store its new values before
    // calling this.
    auto both = [this](auto&& apply) {
        for (int c = 0; c < 2; ++c)
        {
            apply(m_voicesA[c], this->m_preset.voiceA);
            apply(m_voicesB[c], this->m_preset.voiceB);
        }
    };
    switch (id)
    {
    case kOutputLevel:
        this->m_preset.outputLevelDb = f;
        setOutputLevel(f);
        return true;
    case kDelay:
        a.delayMs = f;
        b.delayMs = f * kDelayB;
        both([](Voice& v, const ovxcChorusRecord& r) { v.setDelayMs(r.delayMs); });
        return true;
    // Only voice A follows this mix; voice B has its own under kMix2.
    case kMix:
        a.mixPercent = f;
        for (Voice& v : m_voicesA)
            v.setMixPercent(f);
        return true;
    case kFeedback:
        a.feedback = kFeedbackScale * f;
        b.feedback = kFeedbackScale * f * kFeedbackB;
        both([](Voice& v, const ovxcChorusRecord& r) { v.setFeedback(r.feedback); });
        return true;
    // A knob at 5 stores 1.0 for voice A and 2.71 for voice B.
    case kSpeed:
        a.speed = kSpeedScale * f;
        b.speed = kSpeedScale * f * kRateB;
        both([](Voice& v, const ovxcChorusRecord& r) { v.setSpeed(r.speed); });
        return true;
    case kDepth:
        a.depth = f;
        b.depth = f * kDepthB;
        both([](Voice& v, const ovxcChorusRecord& r) { v.setDepth(r.depth); });
        return true;
    // Voice B keeps the width and coloring of its own record, 9 and 5 by default.
    case kWidth:
        a.width = f;
        for (Voice& v : m_voicesA)
            v.setWidth(f);
        return true;
    case kColoring:
        a.coloring = f;
        for (Voice& v : m_voicesA)
            v.setColoring(f);
        return true;
    case kMix2:
        b.mixPercent = f;
        for (Voice& v : m_voicesB)
            v.setMixPercent(f);
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool flanger<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    using ovxCrackers::fixFloat;
    // Voice A answers for the shared knobs, since setParameter derives B's values from the same
    // knob; only kMix2 reads voice B.
    const ovxcChorusRecord& a = this->m_preset.voiceA;
    switch (id)
    {
    case kOutputLevel: *f = fixFloat(this->m_preset.outputLevelDb); return true;
    case kDelay: *f = fixFloat(a.delayMs); return true;
    case kMix: *f = fixFloat(a.mixPercent); return true;
    // The knob's own value: the block holds it scaled (a read of any stored value stays finite).
    case kFeedback: *f = snd3Unscaled(a.feedback, kFeedbackScale); return true;
    // The default 0.1 reads as 0.5 on the knob.
    case kSpeed: *f = snd3Unscaled(a.speed, kSpeedScale); return true;
    case kDepth: *f = fixFloat(a.depth); return true;
    case kWidth: *f = fixFloat(a.width); return true;
    case kColoring: *f = fixFloat(a.coloring); return true;
    case kMix2: *f = fixFloat(this->m_preset.voiceB.mixPercent); return true;
    default: return false;
    }
}

// The voices' tone stacks, which only a stored block sets.
OVX_STORED_RECORD("flanger", ovxStoredRecordKind::tonestack,
                  offsetof(FLANGER_BLOCK, voiceA) + offsetof(ovxcChorusRecord, tonestackSettings));
// The sum is the voice's place in the block plus the tone stack's place in the voice record, so it
// follows a change to either layout.
OVX_STORED_RECORD("flanger", ovxStoredRecordKind::tonestack,
                  offsetof(FLANGER_BLOCK, voiceB) + offsetof(ovxcChorusRecord, tonestackSettings));

void flanger_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("flanger", flanger, OVX_CATEGORY_STOMPBOXES);
}

template class flanger<float, 0>;
template class flanger<double, 1>;
