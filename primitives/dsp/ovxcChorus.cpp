#include "ovxcChorus.h"

#include "ovxcFilterHistory.h"
#include "ovxcFilterLimits.h"
#include "ovxcHostSampleLag.h"

#include <cmath>
#include <cstring>

namespace {

using ovxCrackers::fixFloat;

constexpr float kMaxFeedback = 0.95f;     // beyond it the line's loop would not decay
constexpr double kMaxIncrement = 128.0;   // table entries per sample: an LFO at half the rate

float limitMagnitude(float v, float limit) noexcept
{
    return v > limit ? limit : (v < -limit ? -limit : v);
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcChorus<tFLOAT, tQUALITYMODE>::ovxcChorus()
    : delayLength(0), writePosition(0), baseDelay(0), leastDelay(1), sampleRate(44100), settings(), lfoPhase(0),
      lfoIncrement(0), wetMix(0.5f), feedbackGain(0), appliedWidth(0), channel(0), coloringBlend(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setup(float newSampleRate, const ovxcChorusRecord& newSettings, int newChannel,
                                             float hostRate)
{
    sampleRate = newSampleRate > 0.0f ? newSampleRate : 44100.0f;
    // The line is read the whole host samples nearest to 1/44100 s behind the write (one at 44.1
    // and 48 kHz, four at 192 kHz), as many of this voice's samples as they last: read one sample of
    // a faster host behind, every pass round the feedback loop would be shorter and the combs would
    // lie higher up.
    const float host = hostRate > 0.0f ? hostRate : sampleRate;
    leastDelay = static_cast<float>(ovxcSamplesPerHostSample(sampleRate, hostRate) * ovxcHostSamplesPer44k1Sample(host));
    appliedWidth = 0;
    lfoPhase = 0;
    lfoSweep.setup(sampleRate);
    channel = newChannel;
    std::memcpy(&settings, &newSettings, sizeof(settings));

    // The stored length sizes an allocation: at most one second.
    float bufferMs = std::fabs(fixFloat(settings.bufferLength));
    if (bufferMs > kMaxBufferMs)
        bufferMs = kMaxBufferMs;
    const float samples = bufferMs * sampleRate / 1000.0f;
    delayLength = samples < 16777216.0f ? static_cast<std::int32_t>(samples) : 16777216;
    delayBuffer.reallocate(delayLength > 4 ? delayLength : 4);
    writePosition = 0;

    setDelayMs(settings.delayMs);
    setMixPercent(settings.mixPercent);
    setFeedback(settings.feedback);
    setSpeed(settings.speed);
    setDepth(settings.depth);
    setWidth(settings.width);
    setColoring(settings.coloring);

    Filter* colouring[3] = {&coloring1, &coloring2, &coloring3};
    for (int i = 0; i < 3; ++i)
    {
        const ovxcFilterRecord limited = ovxLimitFilterRecord(settings.coloringFilter[i]);
        // Another type (a module preset loaded or reset while playing) starts from silence.
        ovxcRedesign(*colouring[i], [&](auto& f) { f.setFromRecord(tFLOAT(sampleRate), &limited); });
    }
    tonestack.configure(tFLOAT(sampleRate), settings.tonestackSettings);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setDelayMs(float ms)
{
    baseDelay = fixFloat(ms) * sampleRate / 1000.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setMixPercent(float mix)
{
    // The wet share is a share: 0 .. 0.5 (mix 0 .. 100 %), whatever a record holds.
    const float percent = fixFloat(mix);
    wetMix = (percent > 100.0f ? 100.0f : (percent < 0.0f ? 0.0f : percent)) * 0.5f * 0.01f;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setFeedback(float amount)
{
    feedbackGain = limitMagnitude(fixFloat(amount) * 0.95f * 0.1f, kMaxFeedback);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setSpeed(float speed)
{
    double increment = static_cast<double>(fixFloat(speed)) * static_cast<double>(0.0045f) * 44100.0 /
                       static_cast<double>(sampleRate);
    if (increment > kMaxIncrement)
        increment = kMaxIncrement;
    if (increment < -kMaxIncrement)
        increment = -kMaxIncrement;
    lfoIncrement = tFLOAT(increment);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setDepth(float depth)
{
    depthTable(lfo.table, depth);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::depthTable(tFLOAT* values, float depth) const noexcept
{
    const tFLOAT amplitude = tFLOAT(fixFloat(depth) * (sampleRate * 5.0f / 44100.0f));
    ovxcZine<256, tFLOAT, tQUALITYMODE>::fillInto(values, amplitude, amplitude);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setLfoTable(const tFLOAT* values) noexcept
{
    std::memcpy(lfo.table, values, sizeof(lfo.table));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setWidth(float width)
{
    const float w = fixFloat(width) * 0.1f;
    if (channel != 0)
    {
        lfoPhase += tFLOAT((w - appliedWidth) * 256.0f * 0.5f);
        appliedWidth = w;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcChorus<tFLOAT, tQUALITYMODE>::setColoring(float coloring)
{
    // A blend: within 0 .. 1 (colouring 0 .. 10) whatever a record holds.
    const float value = fixFloat(coloring);
    coloringBlend = (value > 10.0f ? 10.0f : (value < 0.0f ? 0.0f : value)) * 0.1f;
}

template class ovxcChorus<float, 0>;
template class ovxcChorus<double, 1>;
