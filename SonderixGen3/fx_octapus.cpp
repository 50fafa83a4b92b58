#include "fx_octapus.h"

#include "ovxcGenericNative.h"
#include "ovxcHostSampleLag.h"
#include "ovxcNonFiniteState.h"

#include <cmath>
#include <type_traits>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_octapus";
constexpr int kHalf = 4096;            // bins of the spectrum
constexpr float kLowestEstimate = 60;  // crossings whose estimate falls outside are not counted
constexpr float kHighestEstimate = 600;
constexpr float kLeastTracked = 50;    // a fundamental below this leaves the band-pass where it is
// A rising zero crossing counts only once the band-passed input has swung below minus this since
// the last one. The engine adds its anti-denormal noise (at most 5.12e-18, the same values every
// block) to every sample; through the band-pass it crosses zero like a faint note at the block
// rate, at other times in each engine, and a dying ring crosses on down to each build's flush
// level (some eight times longer in double precision). Counted, those crossings stepped the
// divider and moved the estimate in silence and just before a note, each engine its own way.
// -240 dBFS lies far above that noise and far below anything played.
constexpr float kCrossingFloor = 1e-12f;
constexpr float kSubharmonicRatio = 16;
constexpr int kPasses = 4;

// The tone filter's Q as the sound uses it: the knob's range (a huge Q makes the low pass ring
// without bound; the filter itself floors Q at 0.05).
float heldQ(float stored)
{
    return ovxcKnobValue(stored, 0.0f, 10.0f);
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_octapus<tFLOAT, tQUALITYMODE>::fx_octapus(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
    for (auto& ring : m_ring)
        ring.reallocate(kBufferLength);
    m_spectrum.reallocate(kBufferLength);
    m_octaveGain = tFLOAT(snd3LevelGain(this->m_preset.db1));
    m_directGain = tFLOAT(snd3LevelGain(this->m_preset.dbOriginal));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.dbOriginal = -3.0f;
    this->m_preset.db1 = -3.0f;
    this->m_preset.toneFreq = 150.0f;
    this->m_preset.toneQ = 0.7f;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::restartTracking()
{
    for (int c = 0; c < 2; ++c)
    {
        m_fill[c] = 0;
        m_sinceAnalysed[c] = 0;
        m_clock[c] = 0;
        m_detectedFrequency[c] = 10;
        m_lastCrossing[c] = -1;
        m_estimate[c] = 80;
        m_previous[c] = 1;
        m_flip[c] = false;
        m_held[c] = 0;
        m_peak[c] = 0;
        m_voice[c] = 0;
        m_sinceAccepted[c] = 0;
        m_swungBelow[c] = false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::tuneTrackFilters()
{
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    for (int c = 0; c < 2; ++c)
        m_trackFilter[c].initBandPass(fs, m_detectedFrequency[c], tFLOAT(5));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    if (!this->isPrepared())
        return;  // a preparation restarts it
    restartTracking();
    tuneTrackFilters();
    for (Filter* filter : {&m_trackFilter[0], &m_trackFilter[1], &m_preFilter, &m_lowCut, &m_toneFilter})
        filter->clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_octapus");
    restartTracking();
    const double rate = static_cast<double>(this->getHostSampleRate());
    m_analysisRate = static_cast<float>(ovxHostRateOf<tQUALITYMODE>(rate));
    m_analysisStep = ovxcSamplesPerHostSample(rate, static_cast<double>(m_analysisRate));
    m_octaveGain = tFLOAT(snd3LevelGain(this->m_preset.db1));
    m_directGain = tFLOAT(snd3LevelGain(this->m_preset.dbOriginal));
    const tFLOAT fs = tFLOAT(this->getHostSampleRate());
    // Two periods of the lowest note the divider follows, in samples of this engine's rate.
    m_releaseSamples = static_cast<int>(std::lround(2.0 * double(this->getHostSampleRate()) / kLowestEstimate));
    tuneTrackFilters();
    m_preFilter.initLowPass(fs, tFLOAT(600), tFLOAT(0.5f));
    m_lowCut.initHighPass(fs, tFLOAT(80), tFLOAT(0.5f));
    m_toneFilter.initLowPass(fs, tFLOAT(ovxCrackers::fixFloat(this->m_preset.toneFreq)),
                             tFLOAT(heldQ(this->m_preset.toneQ)));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_ring[0], m_ring[1], m_trackFilter, m_preFilter, m_lowCut, m_toneFilter, m_peak, m_held,
                             m_voice, m_previous, m_estimate);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::analyseFrame(int c) noexcept
{
    m_fill[c] = 0;
    tFLOAT* frame = m_ring[c].data;
    tFLOAT* spectrum = m_spectrum.data;
    m_window.apply(frame, frame, 1, 0);
    m_fft.forwardTransform(spectrum, frame);

    // The strongest bin weighted by 1/k^2; when a bin an octave down holds more than a sixteenth
    // of it, the search goes on below three quarters of it (up to four passes).
    int limit = kHalf, found = 0, first = 0;
    for (int pass = 0; pass < kPasses; ++pass)
    {
        float best = 0;
        found = 0;
        for (int k = 1; k < limit; ++k)
        {
            const float re = static_cast<float>(spectrum[k]);
            const float im = static_cast<float>(spectrum[kHalf + k]);
            const float v = std::sqrt(re * re + im * im) / static_cast<float>(k * k);
            spectrum[k] = tFLOAT(v);
            if (v > best)
            {
                best = v;
                found = k;
            }
        }
        if (pass == 0)
            first = found;
        if (best > kSubharmonicRatio * static_cast<float>(spectrum[found / 2]))
            break;
        if (pass == kPasses - 1)
        {
            found = first;
            break;
        }
        limit = static_cast<int>(0.75f * static_cast<float>(found));
    }
    const float fs = m_analysisRate;
    const float f = static_cast<float>(found) / 4096.0f * fs * 0.5f;
    m_detectedFrequency[c] = tFLOAT(f);
    if (f > kLeastTracked)
        m_trackFilter[c].setFrequency(tFLOAT(f));
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT fx_octapus<tFLOAT, tQUALITYMODE>::step(tFLOAT x, int c) noexcept
{
    using Fraction = std::conditional_t<tQUALITYMODE == 1, double, float>;
    const tFLOAT s = m_lowCut.processBiquad(m_preFilter.processBiquad(x, c), c);
    if (++m_sinceAnalysed[c] >= m_analysisStep)
    {
        m_sinceAnalysed[c] = 0;
        m_ring[c].data[m_fill[c]] = s;
        if (++m_fill[c] >= kFrame)
            analyseFrame(c);
    }
    const tFLOAT b = m_trackFilter[c].processBiquad(s, 0);

    // A rising zero crossing, placed between the samples by a straight line.
    const tFLOAT before = m_previous[c];
    if (m_swungBelow[c] && b > 0 && before < 0 && b - before > 0)
    {
        m_swungBelow[c] = false;
        const double t = m_clock[c] + static_cast<double>(Fraction(0 - before) / Fraction(b - before));
        if (m_lastCrossing[c] >= 0)
        {
            Fraction period = Fraction(t - m_lastCrossing[c]);
            if (period <= Fraction(1))
                period = 1;
            const Fraction fs = Fraction(this->getHostSampleRate());
            const tFLOAT candidate = tFLOAT(Fraction(0.5f) * Fraction(m_estimate[c]) + Fraction(0.5f) * fs / period);
            if (candidate >= tFLOAT(kLowestEstimate) && candidate <= tFLOAT(kHighestEstimate))
            {
                m_estimate[c] = candidate;
                m_flip[c] = !m_flip[c];
                if (m_flip[c])
                {
                    m_held[c] = m_peak[c];
                    m_peak[c] = 0;
                    m_voice[c] = -m_held[c];
                }
                else
                    m_voice[c] = m_held[c];
                m_sinceAccepted[c] = 0;
            }
            else if (m_sinceAccepted[c] >= m_releaseSamples)
            {
                // Resting, and this crossing is refused too: what crosses now is no note the divider
                // follows (a note above its range, the ringing after one), so the note it last
                // followed is gone. It forgets that note's height and the peak gathered since, and
                // the next accepted crossing opens a negative half with the peak of its own period.
                m_held[c] = 0;
                m_peak[c] = 0;
                m_flip[c] = false;
            }
        }
        m_lastCrossing[c] = t;
    }
    if (b < -tFLOAT(kCrossingFloor))
        m_swungBelow[c] = true;
    const tFLOAT magnitude = std::fabs(s);
    if (magnitude > m_peak[c])
        m_peak[c] = magnitude;
    m_previous[c] = b;
    m_clock[c] += 1;
    // No accepted crossing for two periods of the lowest note followed: the note has ended or left
    // the range, and a held height would stand in the silence as an offset, so the voice falls
    // silent until the next accepted crossing. A refused crossing within a followed note leaves a
    // gap of at most two of its periods, which never gets this far.
    if (m_sinceAccepted[c] < m_releaseSamples)
        ++m_sinceAccepted[c];
    else
        m_voice[c] = 0;
    const tFLOAT y = m_toneFilter.processBiquad(m_voice[c], c);
    return x * m_directGain + y * m_octaveGain;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_octapus<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this](tFLOAT x, int c) { return step(x, c); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_octapus<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    FX_OCTAPUS_BLOCK& b = this->m_preset;
    switch (id)
    {
    case kToneFrequency:
        b.toneFreq = f;
        m_toneFilter.setFrequency(tFLOAT(ovxCrackers::fixFloat(f)));
        return true;
    case kToneQ:
        b.toneQ = f;
        m_toneFilter.setQ(tFLOAT(heldQ(f)));
        return true;
    case kOctaveLevel:
        b.db1 = f;
        m_octaveGain = tFLOAT(snd3LevelGain(f));
        return true;
    case kDirectLevel:
        b.dbOriginal = f;
        m_directGain = tFLOAT(snd3LevelGain(f));
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_octapus<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    using ovxCrackers::fixFloat;
    const FX_OCTAPUS_BLOCK& b = this->m_preset;
    switch (id)
    {
    case kToneFrequency: *f = fixFloat(b.toneFreq); return true;
    case kToneQ: *f = fixFloat(b.toneQ); return true;
    case kOctaveLevel: *f = fixFloat(b.db1); return true;
    case kDirectLevel: *f = fixFloat(b.dbOriginal); return true;
    default: return false;
    }
}

void fx_octapus_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_octapus", fx_octapus, OVX_CATEGORY_STOMPBOXES);
}

template class fx_octapus<float, 0>;
template class fx_octapus<double, 1>;
