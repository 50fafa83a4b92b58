#include "fx_auto_swell.h"

#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcFilterHistory.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_auto_swell";
constexpr float kLeastSwell = 0.001f;        // the swell gain's floor
constexpr float kLeastMix = 0.0001f;         // the filtered copy's resting share
constexpr float kTriggerSlope = 200.0f;      // the slope a trigger needs, times the guard
constexpr float kThresholdExponent = -3.465804f;  // -30 dB on the system's scale

// The knobs as the envelopes use them: their panel ranges, whatever a block holds (an attack of
// 1e30 would make a factor of infinity and the filtered copy's share with it).
float heldKnob(float stored)
{
    return ovxcKnobValue(stored, 0.0f, 10.0f);
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_auto_swell<tFLOAT, tQUALITYMODE>::fx_auto_swell(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.sensitivity = 6.0f;
    this->m_preset.attack = 3.5f;
    this->m_preset.triggerDelayMs = -7.0f;
    snd3SetFilterRecord(this->m_preset.modulationFilter, 650.0f, 0.0f, 0.35f, OVX_FILTER_EQUALIZER);
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_auto_swell<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    // The gain locked: it is the panel's "Filter coloring" knob.
    dialog->addGenfilter(&this->m_preset.modulationFilter, &m_modulationFilter, 1, "Modulation filter", 2);
    dialog->advanceColumn();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::setAttack(float attack)
{
    const double a = heldKnob(attack);
    const double fs = static_cast<double>(this->getHostSampleRate());
    const double rates = 44100.0 / fs;
    // The swell's and the filtered copy's extra step is one per host sample: the mix-down engine
    // runs the chain at four times the host's rate, and a render swells as the live engine plays.
    // The swell's and the filtered copy's steps are laid out per 1/44100 s, the extra step with the
    // attack's: a step per sample of the rate would make the swell rise faster at a faster host (at
    // 192 kHz and attack 0 in 0.36 s instead of 1.57 s), and a render faster than the live engine.
    const double steps = (a + 1.0) * rates;
    m_riseFactor = tFLOAT(std::pow(static_cast<double>(1.0001f), steps));
    m_dropFactor = tFLOAT(std::pow(static_cast<double>(0.9f), rates));
    m_mixRiseFactor = tFLOAT(std::pow(static_cast<double>(1.01f), rates));
    m_mixFallFactor = tFLOAT(std::pow(static_cast<double>(0.99995f), steps));
}

// Lines of |t| ms: the audio waits for a negative time, the detector for a positive one. The time
// is held to the knob's range, which the lines' storage covers (no allocation here).
template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::setTriggerDelay(float ms)
{
    const float t = ovxcKnobValue(ms, -kMaxTriggerDelayMs, kMaxTriggerDelayMs);
    const float fs = this->getHostSampleRate();
    const float audio = -t * fs / 1000.0f;
    const float detector = t * fs / 1000.0f;
    const int audioLength = audio > 0.0f ? static_cast<int>(audio) : 0;
    const int detectorLength = detector > 0.0f ? static_cast<int>(detector) : 0;
    for (int c = 0; c < 2; ++c)
    {
        m_audioLines[c].setLength(audioLength);
        m_detectorLines[c].setLength(detectorLength);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_auto_swell");
    using ovxCrackers::fixFloat;
    const float fs = this->getHostSampleRate();
    const float longest = kMaxTriggerDelayMs * fs / 1000.0f + 1.0f;
    const int capacity = longest > 0.0f && longest < 1e8f ? static_cast<int>(longest) : 1;
    for (int c = 0; c < 2; ++c)
    {
        m_audioLines[c].reserve(capacity);
        m_detectorLines[c].reserve(capacity);
    }
    this->setFloat(kSensitivity, fixFloat(this->m_preset.sensitivity));
    this->setFloat(kAttack, fixFloat(this->m_preset.attack));
    this->setFloat(kTriggerDelay, fixFloat(this->m_preset.triggerDelayMs));

    const double rates = 44100.0 / static_cast<double>(fs);
    m_guardDecay = tFLOAT(std::pow(static_cast<double>(0.9999f), rates));
    // The slope spans the whole host samples nearest to 1/44100 s (one at 44.1 and 48 kHz, four at
    // 192 kHz), as many of the mix-down engine's samples as they last in a render, in the units of
    // a 44.1 kHz sample.
    const double hostRate = ovxHostRateOf<tQUALITYMODE>(static_cast<double>(fs));
    const double hostSamplesPerSpan = ovxcHostSamplesPer44k1Sample(hostRate);
    m_previousMaximum.setup(static_cast<double>(fs), hostRate / hostSamplesPerSpan);
    restSwell();
    m_detectorHighPass.setSampleRate(tFLOAT(fs));
    m_detectorHighPass.setFrequency(tFLOAT(100));
    m_detectorHighPass.setType(OVX_FILTER_HIGH_PASS);
    m_slopeHighPass.setSampleRate(tFLOAT(fs));
    m_slopeHighPass.setFrequency(tFLOAT(50));
    m_slopeHighPass.setType(OVX_FILTER_HIGH_PASS);
    m_rateRatio = tFLOAT(fs / 44100.0f / static_cast<float>(m_previousMaximum.steps()));
    ovxcFilterRecord modulation = this->m_preset.modulationFilter.heldForUse();
    modulation.gainDb = ovxcKnobValue(modulation.gainDb, -32.0f, 32.0f);
    // Another type (a module preset loaded or reset while playing) starts from silence.
    ovxcRedesign(m_modulationFilter, [&](auto& f) { f.setFromRecord(tFLOAT(fs), &modulation); });
    const float window = fs / 10.0f;
    for (auto& w : m_windows)
        w.setLength(window >= 1.0f && window < 1e8f ? static_cast<int>(window) : 1);
    m_threshold = tFLOAT(expf(kThresholdExponent));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::restSwell() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        m_guard[c] = 1;
        m_swellStep[c] = 1;
        m_swell[c] = 1;
        m_mix[c] = tFLOAT(kLeastMix);
        m_mixStep[c] = 1;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    restSwell();
    m_previousMaximum.clear();
    for (auto& window : m_windows)
        window.clear();
    for (Line* lines : {m_audioLines, m_detectorLines})
        for (int c = 0; c < 2; ++c)
            lines[c].clear();
    for (Filter* filter : {&m_detectorHighPass, &m_slopeHighPass, &m_modulationFilter})
        filter->clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_audioLines, m_detectorLines, m_windows, m_detectorHighPass, m_slopeHighPass,
                             m_modulationFilter, m_swell, m_mix, m_previousMaximum);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_auto_swell<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT least = tFLOAT(kLeastSwell), leastMix = tFLOAT(kLeastMix), one = tFLOAT(1);
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        // The detector: the attack's high-passed level, ahead of or behind the audio.
        tFLOAT v = m_detectorHighPass.processBiquad(x, c);
        v = m_detectorLines[c].process(v);
        tFLOAT y = m_audioLines[c].process(x);
        const tFLOAT e = std::fabs(v * m_detectorGain);
        const tFLOAT m = m_windows[c].push(e);
        // The slope over 1/44100 s: the maximum climbs in steps (at each peak of a note that grows),
        // and a step taken within one sample of a faster rate (a 192 kHz host, or the mix-down
        // engine's four samples a host sample) would read that much steeper and trigger where a
        // 48 kHz host's live engine did not.
        const tFLOAT slope = (m - m_previousMaximum.front(c)) * m_rateRatio;
        m_previousMaximum.push(m, c);
        const tFLOAT w = m_slopeHighPass.processBiquad(slope, c);

        // A new attack: the swell dips, the filtered copy comes in, the guard doubles. An attack is
        // taken at most once in 1/44100 s, at the first sample of that span, where the slope spans
        // it whole: a guard doubling at every sample of a faster rate would climb that much faster
        // over a steep attack and hold back the notes after it for longer.
        if (m_previousMaximum.startsHostSample(c) && m > m_threshold && tFLOAT(kTriggerSlope) * w > m_guard[c])
        {
            m_mixStep[c] = m_mixRiseFactor;
            m_swellStep[c] = m_dropFactor;
            m_guard[c] = m_guard[c] + m_guard[c];
        }
        const tFLOAT guard = m_guard[c] * m_guardDecay;
        m_guard[c] = guard > one ? guard : one;

        const tFLOAT step = m_swellStep[c];
        const tFLOAT gain = m_swell[c] * step;
        if (step > one && gain > one)
            m_swellStep[c] = one;
        else if (step < one && gain < least)
            m_swellStep[c] = m_riseFactor;
        m_swell[c] = gain < least ? least : (gain > one ? one : gain);
        y *= m_swell[c];

        const tFLOAT f = m_modulationFilter.processBiquad(y, c);
        const tFLOAT mixStep = m_mixStep[c];
        const tFLOAT q = m_mix[c] * mixStep;
        m_mix[c] = q;
        if (mixStep > one && q > one)
            m_mixStep[c] = m_mixFallFactor;
        else if (mixStep < one && q < leastMix)
            m_mixStep[c] = one;
        return y * (one - q) + f * q;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_auto_swell<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    FX_AUTO_SWELL_BLOCK& b = this->m_preset;
    switch (id)
    {
    case kSensitivity:
        b.sensitivity = f;
        m_detectorGain = tFLOAT(heldKnob(f) + 1.0f);
        return true;
    case kAttack:
        b.attack = f;
        setAttack(f);
        return true;
    case kTriggerDelay:
        b.triggerDelayMs = f;
        setTriggerDelay(f);
        return true;
    case kFilterColoring:
        b.modulationFilter.gainDb = f;
        m_modulationFilter.setGainDb(tFLOAT(ovxcKnobValue(f, -32.0f, 32.0f)));
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_auto_swell<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    using ovxCrackers::fixFloat;
    const FX_AUTO_SWELL_BLOCK& b = this->m_preset;
    switch (id)
    {
    case kSensitivity: *f = fixFloat(b.sensitivity); return true;
    case kAttack: *f = fixFloat(b.attack); return true;
    case kTriggerDelay: *f = fixFloat(b.triggerDelayMs); return true;
    case kFilterColoring: *f = fixFloat(b.modulationFilter.gainDb); return true;
    default: return false;
    }
}

void fx_auto_swell_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_auto_swell", fx_auto_swell, OVX_CATEGORY_STOMPBOXES);
}

template class fx_auto_swell<float, 0>;
template class fx_auto_swell<double, 1>;
