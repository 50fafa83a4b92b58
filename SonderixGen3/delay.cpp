/*
 * Runs the tapped delay with feedback and turns its preset block into running gains, filters,
 * lines and voices. OnPrepare builds these for the host rate; processBlock then works from the
 * prepared members and takes only the depth, for the LFO spread, from the block. setParameter
 * writes the block and refreshes the running member beside it, and the limits on level and
 * feedback apply to the running side alone. Both pedals share the code: delayVariant() decides how
 * many taps are set up, shown and accepted.
 */
#include "delay.h"

#include "ovxTweakPages.h"
#include "ovxcFilterHistory.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

#include <chrono>

namespace
{
constexpr const char* kSource = "SonderixGen3/delay";
constexpr float kTapTempoWindowMs = 1000.0f;  // presses further apart start a new measurement
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
delay<tFLOAT, tQUALITYMODE>::delay(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void delay<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    DELAY_BLOCK& b = this->m_preset;
    b.delayMs = 300.0f;
    b.feedback = 3.0f;
    b.depth = 1.5f;
    b.mixPercent = 25.0f;
    float level = 1.0f, lowPass = 16000.0f, highPass = 40.0f;
    // Each pass derives the next tap: levels 1, 0.25, 0.0625, low passes 16000, 8000, 4000 Hz,
    // high passes 40, 60, 90 Hz. The loop includes delayVariant() itself, because tap 0 is the
    // direct tap.
    for (int i = 0; i <= delayVariant(); ++i)
    {
        b.tapLevel[i] = level;
        snd3SetFilterRecord(b.firstFilter[i], lowPass, 0.0f, 0.7f, OVX_FILTER_LOW_PASS);
        snd3SetFilterRecord(b.secondFilter[i], highPass, 0.0f, 0.7f, OVX_FILTER_HIGH_PASS);
        level *= 0.25f;
        lowPass *= 0.5f;
        highPass *= 1.5f;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool delay<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    static const char* const kCaptions[4][2] = {
        {"Direct tap filter (1st)", "Direct tap filter (2nd)"},
        {"Tap 1 filter (1st)", "Tap 1 filter (2nd)"},
        {"Tap 2 filter (1st)", "Tap 2 filter (2nd)"},
        {"Tap 3 filter (1st)", "Tap 3 filter (2nd)"},
    };
    // The taps with a level knob, a column each; the feedback tap's filters have no page.
    for (int i = 0; i < 4 && i < delayVariant(); ++i)
    {
        dialog->addGenfilter(&this->m_preset.firstFilter[i], &m_firstFilters[i], 1, kCaptions[i][0], 0);
        dialog->addGenfilter(&this->m_preset.secondFilter[i], &m_secondFilters[i], 1, kCaptions[i][1], 0);
        dialog->advanceColumn();
    }
    return true;
}

// The delay time in whole samples of the rate: 1 up to the line length, computed and held in
// floating point before it becomes an int (a stored 1e30 ms must not overflow the conversion).
template <typename tFLOAT, int tQUALITYMODE>
int delay<tFLOAT, tQUALITYMODE>::delaySamples()
{
    const float fs = this->getHostSampleRate();
    const float length = static_cast<float>(m_lines[0][0].length);
    float d = ovxCrackers::fixFloat(this->m_preset.delayMs) * fs / 1000.0f;
    // 300 ms at 48000 Hz gives 14400. The negated comparison sends a NaN to the limit too, and the
    // lower limit comes last so that an empty line still yields 1.
    if (!(d < length))
        d = length;
    if (!(d > 1.0f))
        d = 1.0f;
    return static_cast<int>(d);
}

template <typename tFLOAT, int tQUALITYMODE>
void delay<tFLOAT, tQUALITYMODE>::setLineDelays()
{
    const int d = delaySamples();
    m_lineDelay = d;
    for (int k = 0; k < m_preparedTaps; ++k)
        for (auto& channelLines : m_lines)
            channelLines[k].setDelay(d);
}

template <typename tFLOAT, int tQUALITYMODE>
void delay<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "delay");
    using ovxCrackers::fixFloat;
    const int taps = delayVariant() < kMaxTaps ? delayVariant() : kMaxTaps;
    m_preparedTaps = taps;
    m_feedbackSample[0] = m_feedbackSample[1] = 0;
    // From zero, the first press is measured against the clock's epoch, normally far longer ago
    // than the window, so it only starts a measurement.
    m_lastTapMs = 0;
    this->setFloat(kFeedback, fixFloat(this->m_preset.feedback));
    this->setFloat(kMix, fixFloat(this->m_preset.mixPercent));

    const float fs = this->getHostSampleRate();
    for (int i = 0; i <= taps; ++i)
    {
        m_tapGain[i] = tFLOAT(ovxcKnobValue(this->m_preset.tapLevel[i], -1.0f, 1.0f));
        const ovxcFilterRecord first = this->m_preset.firstFilter[i].heldForUse();
        const ovxcFilterRecord second = this->m_preset.secondFilter[i].heldForUse();
        // A filter whose type changed (a module preset loaded or reset while playing) starts from
        // silence.
        ovxcRedesign(m_firstFilters[i], [&](Filter& f) { f.setFromRecord(tFLOAT(fs), &first); });
        ovxcRedesign(m_secondFilters[i], [&](Filter& f) { f.setFromRecord(tFLOAT(fs), &second); });
    }
    // One second of line per delayed tap and channel (the rate held to a positive whole number).
    const int lineLength = fs >= 1.0f && fs < 1e7f ? static_cast<int>(fs) : 0;
    for (int k = 0; k < taps; ++k)
        for (auto& channelLines : m_lines)
            channelLines[k].setLength(lineLength);
    // Has to follow setLength, since delaySamples limits the delay to the first line's length.
    setLineDelays();
    m_stepsSinceOn[0] = m_stepsSinceOn[1] = lineLength;

    ovxcModDelayRecord voice;
    voice.rate = 1.2f + 0.071f * static_cast<float>(taps);
    voice.depth = fixFloat(this->m_preset.depth) * 0.5f;
    voice.decay = 0.0f;
    voice.shape = 0;
    // Every voice's colouring stage is the same 12AX7 at this rate: the first tabulates it.
    for (int k = 0; k < taps; ++k)
        m_voices[k].setup(tFLOAT(fs), voice, 0, k > 0 ? &m_voices[0] : nullptr);
}

template <typename tFLOAT, int tQUALITYMODE>
void delay<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_lines[0], m_lines[1], m_voices, m_firstFilters, m_secondFilters, m_feedbackSample);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT delay<tFLOAT, tQUALITYMODE>::voiceSpread()
{
    // Depth 1.5 gives 0.75; from depth 2 upwards the spread stays at 1.
    return tFLOAT(ovxcKnobValue(ovxCrackers::fixFloat(this->m_preset.depth) * 0.5f, 0.0f, 1.0f));
}

template <typename tFLOAT, int tQUALITYMODE>
void delay<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    // The lines are not wiped here: a zero count makes processBlock silence their output until
    // they give back new input.
    m_stepsSinceOn[0] = m_stepsSinceOn[1] = 0;
    m_feedbackSample[0] = m_feedbackSample[1] = 0;
    const tFLOAT spread = voiceSpread();
    for (int k = 0; k < m_preparedTaps; ++k)
        m_voices[k].restartAtRest(spread);
    for (int i = 0; i <= m_preparedTaps; ++i)
    {
        m_firstFilters[i].clearHistory();
        m_secondFilters[i].clearHistory();
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void delay<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int taps = m_preparedTaps;
    const int channels = channelCount < 2 ? channelCount : 2;
    // A new channel count restarts the voices; channel 1's LFO runs by the spread behind.
    const tFLOAT spread = voiceSpread();
    for (int k = 0; k < taps; ++k)
        if (m_voices[k].m_channels != channels)
            m_voices[k].reset(channels, spread);

    const tFLOAT dry = m_dryGain, wet = m_wetGain, feedback = m_feedbackGain;
    const std::int32_t lineLength = taps > 0 ? m_lines[0][0].length : 0;
    const std::int32_t lineDelay = m_lineDelay;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        tFLOAT t[kMaxTaps + 1];
        t[0] = x + m_feedbackSample[c];
        // Since the pedal was switched on the lines give back what they hold from before the
        // switch until they have run a delay time: silence then, in the cascade as in the taps.
        bool stale = false;
        // Counting goes on past the delay to the full line length because the delay can grow
        // meanwhile. With 14400 samples of delay, step 20000 is fresh; if the delay then rises to
        // 24000, the read reaches back before the switch again and is muted until step 24000.
        if (std::int32_t& steps = m_stepsSinceOn[c]; steps < lineLength)
        {
            stale = steps < lineDelay;
            ++steps;
        }
        for (int k = 1; k <= taps; ++k)
        {
            // The line runs even while muted, so that it fills with new input. The silence is
            // applied before the next line takes t[k], which keeps old samples from passing down
            // the cascade.
            t[k] = m_lines[c][k - 1].process(t[k - 1]);
            if (stale)
                t[k] = 0;
        }
        // A separate loop, so that one tap's modulation does not enter the next line; only the
        // last tap's comes back, through the feedback.
        for (int k = 1; k <= taps; ++k)
            t[k] = m_voices[k - 1].process(t[k], c);
        // Scaled before it is stored and summed, so the feedback knob also sets the last tap's
        // loudness in the mix: in "delay2", feedback 3 and the default level 0.0625 give 0.3 x
        // 0.0625, about 0.019.
        t[taps] *= feedback;
        m_feedbackSample[c] = t[taps];
        tFLOAT sum = 0;
        for (int i = 0; i <= taps; ++i)
            sum += m_secondFilters[i].processBiquad(m_firstFilters[i].processBiquad(m_tapGain[i] * t[i], c), c);
        // The dry share is the plain input; the direct tap, with its level, filters and feedback,
        // belongs to the wet share.
        return dry * x + wet * sum;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
std::int64_t delay<tFLOAT, tQUALITYMODE>::tapClockMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

template <typename tFLOAT, int tQUALITYMODE>
bool delay<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    DELAY_BLOCK& b = this->m_preset;
    const int tap = id - kDirectTap;
    if (tap >= 0 && tap <= 3)
    {
        // "delay2" refuses taps 2 and 3: id 193 is tap 2, and 2 < 3 holds.
        if (delayVariant() < tap + 1)
            return false;
        b.tapLevel[tap] = f * 0.1f;
        m_tapGain[tap] = tFLOAT(ovxcKnobValue(b.tapLevel[tap], -1.0f, 1.0f));
        return true;
    }
    switch (id)
    {
    case kMix:
        b.mixPercent = f;
        ovxcMixShares(f, m_wetGain, m_dryGain);
        return true;
    case kFeedback:
        b.feedback = f;
        // At most unity around the loop, whatever a block or host sends.
        m_feedbackGain = tFLOAT(ovxcKnobValue(f, -10.0f, 10.0f) * 0.1f);
        return true;
    case kDepth:
        b.depth = f;
        for (int k = 0; k < m_preparedTaps; ++k)
            m_voices[k].setDepth(tFLOAT(ovxCrackers::fixFloat(f) * 0.5f));
        return true;
    case kDelay:
        b.delayMs = f;
        // Before the first preparation the lines have no length, so only the block is written and
        // OnPrepare applies it later.
        if (m_preparedTaps > 0)
            setLineDelays();
        return true;
    case kTapTempo:
    {
        const std::int64_t now = tapClockMs();
        const std::int64_t interval = now - m_lastTapMs;
        if (interval >= 0 && static_cast<float>(interval) < kTapTempoWindowMs)
        {
            // The mean of the old time and the interval: from 300 ms, presses 400 ms apart give
            // 350, then 375, and so approach 400. An interval of exactly 1000 ms is already
            // outside the window.
            const float ms = 0.5f * ovxCrackers::fixFloat(b.delayMs) + 0.5f * static_cast<float>(interval);
            this->setFloat(kDelay, ms);
            // The panel shows the new time; posted, as a press may come from any thread.
            this->refreshGUI();
        }
        m_lastTapMs = now;
        return true;
    }
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool delay<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    using ovxCrackers::fixFloat;
    const DELAY_BLOCK& s = this->m_preset;
    const int tap = id - kDirectTap;
    if (tap >= 0 && tap <= 3)
    {
        // Refuses the same taps as setParameter; the others return on the knob's scale, a stored
        // 0.25 as 2.5.
        if (delayVariant() < tap + 1)
            return false;
        *f = snd3Unscaled(s.tapLevel[tap], 0.1f);
        return true;
    }
    switch (id)
    {
    case kMix: *f = fixFloat(s.mixPercent); return true;
    case kFeedback: *f = fixFloat(s.feedback); return true;
    case kDepth: *f = fixFloat(s.depth); return true;
    case kDelay: *f = fixFloat(s.delayMs); return true;
    // A trigger has no stored value: the answer goes to b, and f stays unwritten.
    case kTapTempo: *b = true; return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
delay2<tFLOAT, tQUALITYMODE>::delay2(Sn_miscNativeAccess* engine) : delay<tFLOAT, tQUALITYMODE>(engine)
{
    // While the base constructor ran, delayVariant() was still the base's and returned 4; from
    // here on the override returns 2, so this call rewrites taps 0 to 2 only.
    this->writeDefaults();
}

void delay_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("delay", delay, OVX_CATEGORY_STOMPBOXES);
}

void delay2_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("delay2", delay2, OVX_CATEGORY_STOMPBOXES);
}

template class delay<float, 0>;
template class delay<double, 1>;
template class delay2<float, 0>;
template class delay2<double, 1>;
