#pragma once
// One channel's modulated delay voice of the chorus and flanger pedals: a delay line whose read
// point a sine LFO sweeps around a base delay, negative feedback into the line, three colouring
// filters (chorus) and a tone stack (flanger) for the delayed signal.
//
// Per sample (processChorus or processFlanger; both run delayStep):
//   phase += increment; l = LFO table at the phase (0..2A samples)
//   d = line at (write - h - l - baseDelay), linear interpolation, h the samples of one host sample
//     (1 live, 4 in the mix-down engine): the shortest way round the line is one host sample long
//     in either engine, so a render's combs lie where the live engine's did
//   line[write] = x - feedbackGain d; write += 1
//   chorus:  x (1 - wetMix) + (d (1 - coloringBlend) + colour(d) coloringBlend) wetMix
//   flanger: x (1 - wetMix) + tonestack(10 d) wetMix
// The read point is held between 1 and delayLength - 1 samples behind the write point, whatever
// a stored record asks for, so it never leaves the line.
//
// Threads: one owner. setup and the setters (which allocate only in setup) run on its preparation
// or parameter path, the per-sample steps on the audio thread; never at the same time.

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcSampleBuffer.h"
#include "ovxcSweepPhase.h"
#include "ovxcTonestack.h"
#include "ovxcZine.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// 352 bytes, little-endian, kept whole in the chorus and flanger preset blocks.
struct ovxcChorusRecord : ovxcStoredRecord<ovxcChorusRecord, 352>
{
    float speed = 0;             // LFO: speed x 0.0045 x 44100 / fs table entries per sample
    float depth = 0;             // sweep amplitude, depth x 5 samples at 44.1 kHz
    float feedback = 0;          // feedback factor feedback x 0.095
    float delayMs = 0;           // base delay
    float bufferLength = 0;      // delay line, milliseconds
    float width = 0;             // channel 1's LFO runs width x 0.1 half-cycles ahead
    float mixPercent = 0;        // wet share mixPercent x 0.005
    float coloring = 0;          // colour blend coloring x 0.1
    ovxcFilterRecord coloringFilter[3];
    ovxcTonestackRecord tonestackSettings;
    std::uint8_t reserved[64] = {};
};
static_assert(sizeof(ovxcChorusRecord) == ovxcChorusRecord::kSize);
static_assert(offsetof(ovxcChorusRecord, coloringFilter) == 32);
static_assert(offsetof(ovxcChorusRecord, tonestackSettings) == 140);
static_assert(offsetof(ovxcChorusRecord, reserved) == 288);
static_assert(std::is_trivially_copyable_v<ovxcChorusRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcChorus
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    // Longest delay line a record may ask for: one second (the pedals use 200 ms).
    static constexpr float kMaxBufferMs = 1000.0f;

    // An inert voice: delayLength 0 passes the input unchanged. Any thread; no allocation.
    ovxcChorus();
    virtual ~ovxcChorus() = default;

    // (Re)builds the voice for a rate, a record and a channel index: a new zeroed line, LFO phase
    // 0 (channel 1 and up: the width offset), filters and tone stack redesigned, the shortest delay
    // the samples of `hostRate` nearest to 1/44100 s (without it, of the rate's). Allocates.
    void setup(float newSampleRate, const ovxcChorusRecord& newSettings, int newChannel, float hostRate = 0);

    // Live changes (owner's parameter path, no allocation). Each takes a sanitised-or-raw value
    // and sanitises it again.
    void setDelayMs(float ms);        // baseDelay = ms x fs / 1000
    void setMixPercent(float mix);    // wetMix = mix x 0.005, mix held within 0..100
    void setFeedback(float amount);   // feedbackGain = amount x 0.095
    void setSpeed(float speed);       // increment = speed x 0.0045 x 44100 / fs
    void setDepth(float depth);       // LFO table refilled, amplitude = offset = depth x 5 fs / 44100
    // The LFO table of a depth at this voice's rate, into any 256 values (a table built aside, which
    // setLfoTable copies in). No allocation.
    void depthTable(tFLOAT* values, float depth) const noexcept;
    void setLfoTable(const tFLOAT* values) noexcept;
    void setWidth(float width);       // channel index > 0: phase += (0.1 width - appliedWidth) x 128
    void setColoring(float coloring); // coloringBlend = coloring x 0.1, coloring held within 0..10


    // Audio thread: steps 1-4 of the voice (advance the LFO, read the delayed sample, write the
    // line). Returns the delayed sample d. Only with delayLength > 0.
    tFLOAT delayStep(tFLOAT x) noexcept
    {
        lfoPhase = lfoSweep.advance(lfoPhase, lfoIncrement, 256);
        const float sweep = static_cast<float>(lfo.read(lfoPhase));
        float delay = leastDelay + sweep + baseDelay;
        const float longest = static_cast<float>(delayLength > 1 ? delayLength - 1 : 1);
        if (!(delay >= 1.0f))
            delay = 1.0f;  // also a NaN
        if (delay > longest)
            delay = longest;
        const float r = static_cast<float>(writePosition) - delay;
        int j = static_cast<int>(r);
        if (static_cast<float>(j) > r)
            --j;
        const float g = r - static_cast<float>(j);
        if (j < 0)
            j += delayLength;
        int k = j + 1;
        if (k >= delayLength)
            k -= delayLength;
        const float a = static_cast<float>(delayBuffer[j]);
        const float b = static_cast<float>(delayBuffer[k]);
        const float d = a * (1.0f - g) + b * g;
        delayBuffer[writePosition] = tFLOAT(static_cast<float>(x) - feedbackGain * d);
        if (++writePosition >= delayLength)
            writePosition = 0;
        return tFLOAT(d);
    }

    // The line and the filters after it start from silence; settings and the LFO stay. For an
    // owner switched on again, whose voice still holds what it played before. No allocation.
    void clearSignal() noexcept
    {
        for (std::int32_t i = 0; i < delayBuffer.capacity; ++i)
            delayBuffer.data[i] = 0;
        for (Filter* filter : {&coloring1, &coloring2, &coloring3})
            filter->clearHistory();
        for (auto& section : tonestack.sections)
        {
            section.first.clearHistory();
            section.second.clearHistory();
        }
    }

    // Audio thread: the chorus pedal's voice (colouring filters on their channel 0).
    tFLOAT processChorus(tFLOAT x) noexcept
    {
        if (delayLength <= 0)
            return x;
        const float d = static_cast<float>(delayStep(x));
        tFLOAT c = coloring1.processBiquad(tFLOAT(d), 0);
        c = coloring2.processBiquad(tFLOAT(static_cast<float>(c)), 0);
        c = coloring3.processBiquad(tFLOAT(static_cast<float>(c)), 0);
        const float coloured = static_cast<float>(c);
        const float xf = static_cast<float>(x);
        return tFLOAT(xf * (1.0f - wetMix) + (d * (1.0f - coloringBlend) + coloured * coloringBlend) * wetMix);
    }

    // Audio thread: the flanger pedal's voice (tone stack on channel 0).
    tFLOAT processFlanger(tFLOAT x) noexcept
    {
        if (delayLength <= 0)
            return x;
        const tFLOAT d = delayStep(x);
        const tFLOAT t = tonestack.process(tFLOAT(10) * d, 0);
        return x * tFLOAT(1.0f - wetMix) + t * tFLOAT(wetMix);
    }

    std::int32_t delayLength;             // samples in use; 0 passes the input through
    std::int32_t writePosition;
    ovxcSampleBuffer<tFLOAT> delayBuffer; // capacity max(delayLength, 4)
    float baseDelay;                      // samples
    float leastDelay;                     // samples of the host samples nearest to 1/44100 s
    float sampleRate;
    ovxcChorusRecord settings;
    ovxcZine<256, tFLOAT, tQUALITYMODE> lfo;
    tFLOAT lfoPhase;                      // table entries, 0..256
    ovxcSweepPhase<tFLOAT> lfoSweep;      // its step (double precision at a fast rate)
    tFLOAT lfoIncrement;                  // table entries per sample
    float wetMix;
    float feedbackGain;
    float appliedWidth;                   // the width value last applied to the phase
    std::int32_t channel;
    float coloringBlend;
    Filter coloring1, coloring2, coloring3;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
};

extern template class ovxcChorus<float, 0>;
extern template class ovxcChorus<double, 1>;
