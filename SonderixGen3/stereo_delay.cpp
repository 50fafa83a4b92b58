/*
 * Delays and levels two channels that share only the ambiance switch. OnPrepare sizes the lines
 * and sets up the filters, then sends the preset's values through the setters, which turn them
 * into the gains, delays and corners processBlock works with. The block keeps each value as it was
 * given; the limits apply to what is derived from it. A sample passes the level, the delay line,
 * the muting after a switch-on and, with ambiance on, the filter and its gain.
 */
#include "stereo_delay.h"

#include "ovxcGenericNative.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/stereo_delay";
constexpr float kAmbianceCorner = 15000.0f;
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
stereo_delay<tFLOAT, tQUALITYMODE>::stereo_delay(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void stereo_delay<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    STEREO_DELAY_BLOCK& b = this->m_preset;
    b.levelLeftDb = b.levelRightDb = 0.0f;
    b.delayLeftMs = b.delayRightMs = 0.0f;
    b.ambianceSwitch = ovxcRecordSwitch::kOn;
}

template <typename tFLOAT, int tQUALITYMODE>
void stereo_delay<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "stereo_delay");
    const float rate = this->getHostSampleRate();
    // The fraction is cut off; 44100 Hz gives 6615 samples and 48000 Hz gives 7200.
    const int length = static_cast<int>(rate * kLineSeconds);
    for (auto& line : m_delayLine)
        line.setLength(length);
    // A count at its end turns the muting in processBlock off, since freshly cleared lines hold no
    // old sound. Both lines have the same length, so the first one's serves for both.
    m_stepsSinceOn[0] = m_stepsSinceOn[1] = m_delayLine[0].length;
    for (auto& filter : m_ambianceFilter)
    {
        filter.initLowPass(tFLOAT(rate), tFLOAT(kAmbianceCorner), tFLOAT(0.5f));
        ovxcClearNonFinite(filter);
    }
    // A copy, because each setter writes into the block these values come from.
    const STEREO_DELAY_BLOCK b = this->m_preset;
    // The delay setters need the lines and filters made ready above: they place the read position
    // in a line and move a filter's corner.
    this->setFloat(kDelayLeft, ovxCrackers::fixFloat(b.delayLeftMs));
    this->setFloat(kDelayRight, ovxCrackers::fixFloat(b.delayRightMs));
    this->setFloat(kLevelLeft, ovxCrackers::fixFloat(b.levelLeftDb));
    this->setFloat(kLevelRight, ovxCrackers::fixFloat(b.levelRightDb));
    this->setBool(kAmbiance, ovxcRecordSwitch::isOn(b.ambianceSwitch));
}

// The delay of channel c: ms held to 0..150 (a longer delay would leave the line, a negative one
// would make the ambiance gain grow without bound), at least one sample, at most the whole line.
// The read position jumps; the line keeps its contents.
template <typename tFLOAT, int tQUALITYMODE>
void stereo_delay<tFLOAT, tQUALITYMODE>::setDelay(int c, float stored)
{
    const float ms = ovxcKnobValue(stored, 0.0f, kMaxDelayMs);
    // 100 ms at 44100 Hz gives 4410 samples.
    const int samples = static_cast<int>(ms * 0.001f * this->getHostSampleRate());
    m_delayLine[c].setDelay(samples);
    // One factor sets both loudness and corner: 50 ms gives a gain of about 0.22 and a corner near
    // 3350 Hz, 150 ms about 0.011 and 167 Hz. At 0 ms the gain is 1, but the low pass still works
    // at 15 kHz.
    const float gain = std::exp(-0.03f * ms);
    m_ambianceGain[c] = tFLOAT(gain);
    m_ambianceFilter[c].setFrequency(tFLOAT(gain * kAmbianceCorner));
}

template <typename tFLOAT, int tQUALITYMODE>
void stereo_delay<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    // The lines keep their samples; a count of zero makes processBlock mute them until they have
    // passed. The filters' history is not covered by that count and is cleared separately.
    m_stepsSinceOn[0] = m_stepsSinceOn[1] = 0;
    for (auto& filter : m_ambianceFilter)
        filter.clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void stereo_delay<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* x = buffers[c].data;
        auto& line = m_delayLine[c];
        auto& filter = m_ambianceFilter[c];
        const tFLOAT level = m_levelGain[c];
        const tFLOAT ambiance = m_ambianceGain[c];
        // A line without length counts as having no delay, and its step count then stays where it
        // is.
        const std::int32_t lineDelay = line.length > 0 ? line.delay() : 0;
        std::int32_t& steps = m_stepsSinceOn[c];
        for (int i = 0; i < frames; ++i)
        {
            // The step count stands still here too, so it keeps matching the samples the line has
            // taken in.
            if (!snd3IsFinite(x[i]))
                continue;  // passes as it came and settles in no line or filter
            // The line runs even while its output is muted, so that new input fills it.
            tFLOAT out = line.process(x[i] * level);
            // Since the module was switched on the line gives back what it holds from before the
            // switch until it has run its delay.
            if (steps < line.length)
            {
                if (steps < lineDelay)
                    out = 0;
                // Counting goes on past the current delay up to the line's length, which covers a
                // delay raised soon after the switch: if 3000 steps have run at a delay of 1000
                // samples and it goes to 4000, the next 1000 outputs are muted as well.
                ++steps;
            }
            if (m_ambianceOn)
                out = ambiance * filter.processFirstOrder(out, c);
            x[i] = out;
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool stereo_delay<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    STEREO_DELAY_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kLevelLeft:
        block.levelLeftDb = f;
        m_levelGain[0] = tFLOAT(snd3LevelGain(f));
        return true;
    case kLevelRight:
        block.levelRightDb = f;
        m_levelGain[1] = tFLOAT(snd3LevelGain(f));
        return true;
    case kDelayLeft:
        block.delayLeftMs = f;
        setDelay(0, f);
        return true;
    case kDelayRight:
        block.delayRightMs = f;
        setDelay(1, f);
        return true;
    case kAmbiance:
        block.ambianceSwitch = b ? ovxcRecordSwitch::kOn : 0;
        m_ambianceOn = b;
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool stereo_delay<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    // Answers come from the block, so a delay beyond the limit is not reported as the limited
    // value in use.
    const STEREO_DELAY_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kLevelLeft: *f = ovxCrackers::fixFloat(block.levelLeftDb); return true;
    case kLevelRight: *f = ovxCrackers::fixFloat(block.levelRightDb); return true;
    case kDelayLeft: *f = ovxCrackers::fixFloat(block.delayLeftMs); return true;
    case kDelayRight: *f = ovxCrackers::fixFloat(block.delayRightMs); return true;
    case kAmbiance: *b = ovxcRecordSwitch::isOn(block.ambianceSwitch); return true;
    default: return false;
    }
}

void stereo_delay_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("stereo_delay", stereo_delay, OVX_CATEGORY_EFFECTS);
}

// The header declares these two extern, so other files link against the code generated here;
// another pairing would need its own line.
template class stereo_delay<float, 0>;
template class stereo_delay<double, 1>;
