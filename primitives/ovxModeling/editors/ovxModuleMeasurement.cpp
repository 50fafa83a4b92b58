#include "ovxModuleMeasurement.h"

#include "AnalysisWindow.h"
#include "FFTReal.h"
#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"
#include "ovxPlatformThreads.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr float kDbScale = 8.656f;
constexpr double kTwoPi = 6.283185307179586;
constexpr float kOneStepBelowHalfPi = 1.5707963f;
constexpr float kOneStepBelowPi = 3.1415925f;
constexpr float kThreeQuarterPi = 2.3561945f;

// Hann window and forward transform of an 8192-sample block into its spectrum.
void windowedSpectrum(float* block, ovxcSampleBuffer<float>& spectrum)
{
    AnalysisWindow<float> window(kMeasureLength);
    window.apply(block, block, 1, 0);
    FFTReal<float> fft(kMeasureLength);
    spectrum.reallocate(kMeasureLength);
    fft.forwardTransform(spectrum.data, block);
}

// About a second of the module's rate, in whole blocks of kMeasureSilence.
int secondOfSilence(float rate)
{
    const int r = static_cast<int>(rate);
    return r > 0 ? kMeasureSilence * static_cast<int>(std::ceil(static_cast<float>(r) / kMeasureSilence)) : 0;
}

// Bin m of the transform: real part at m, imaginary part negated at N/2 + m.
void binAt(const ovxcSampleBuffer<float>& spectrum, int m, float& re, float& im)
{
    re = spectrum[m];
    im = m == 0 ? 0.0f : -spectrum[kMeasureBins + m];
}
}  // namespace

float ovxMeasureLevel(float magnitude)
{
    if (!(magnitude > 0.0f))
        return kLowestLevel;
    return static_cast<float>(static_cast<double>(kDbScale) * static_cast<double>(std::log(magnitude)));
}

float ovxMeasureAmplitude(float levelDb)
{
    return levelDb == kLowestLevel ? 0.0f : std::exp(levelDb / kDbScale);
}

ovxMeasurementSession::ovxMeasurementSession(Sn_miscCoreAccess* module, ovxMeasuredPlace place)
    : m_pModule(module), m_place(std::move(place))
{
    // The engine stops the chain through itself: a module that leaves meanwhile is not asked.
    if (m_place.engine)
        m_place.engine->doSkipProcessing(false, false);
    else if (m_pModule)
        m_pModule->skipProcessing();
}

ovxMeasurementSession::~ovxMeasurementSession()
{
    // The test signal's tail (a delay's echoes, a reverb, a feedback loop) would play on the live
    // output at the test level: the module starts over from silence, as after any preparation.
    if (m_pModule && m_bDriven)
        restart();
    if (m_place.engine)
        m_place.engine->dontSkipProcessing();
    else if (m_pModule)
        m_pModule->resumeProcessing();
}

bool ovxMeasurementSession::withModule(const std::function<void()>& access)
{
    if (!m_pModule)
        return false;
    if (!m_place.engine)
    {
        ovxModuleEngineLock lock(m_pModule);
        access();
        return true;
    }
    // A module leaves its chain under the engine lock: while we hold it and the module is there,
    // it stays.
    ovxCriticalSectionLocker lock(*m_place.engine->getEngineLock());
    if (m_bLeft || (m_place.present && !m_place.present()))
    {
        m_bLeft = true;
        return false;
    }
    access();
    return true;
}

bool ovxMeasurementSession::restart()
{
    // An unprepared module is left as it is: one that stands alone is asked before its lock is
    // taken, one in a chain under the lock, where it is sure to be there.
    if (!m_place.engine && (!m_pModule || !m_pModule->isPrepared()))
        return false;
    bool restarted = false;
    withModule([&] {
        if (!m_pModule->isPrepared())
            return;
        m_pModule->unprepare();
        m_pModule->prepare();
        restarted = true;
    });
    return restarted;
}

float ovxMeasurementSession::sampleRate() const
{
    if (m_place.engine)
        return m_place.engine->getSampleRate();
    return m_pModule ? m_pModule->getHostSampleRate() : 0.0f;
}

void ovxMeasurementSession::runSilence(int frames)
{
    for (int done = 0; done < frames; done += kMeasureSilence)
    {
        const int n = std::min(kMeasureSilence, frames - done);
        m_silence[0].clear();
        m_silence[1].clear();
        float* channels[2] = {m_silence[0].data, m_silence[1].data};
        m_pModule->processFloat(channels, n, m_iChannels);
    }
}

float ovxMeasurementSession::atOneRate(const std::function<void(float rate)>& measure)
{
    constexpr int kAttempts = 8;
    for (int attempt = 1; attempt < kAttempts; ++attempt)
    {
        const float rate = sampleRate();
        m_fMeasuredRate = rate;
        m_bRateChanged = false;
        measure(rate);
        if (!m_bRateChanged || m_bLeft)
        {
            m_fMeasuredRate = 0.0f;
            return rate;
        }
    }
    // A host that changed its rate again during every attempt: the last is made whole under the
    // engine lock (recursive, so the restarts and drives inside take it again), and the host's
    // next change waits for it, as it waits for any one drive.
    m_fMeasuredRate = 0.0f;
    m_bRateChanged = false;
    float rate = 0.0f;
    if (!withModule([&] {
            rate = sampleRate();
            measure(rate);
        }))
        rate = sampleRate();
    return rate;
}

void ovxMeasurementSession::drive(float* left, float* right, int frames, int blockFrames, int silentBefore,
                                  int silentAfter)
{
    if (!m_pModule || frames < 0 || m_bRateChanged)
        return;
    m_iChannels = right ? 2 : 1;
    m_bDriven = true;
    m_silence[0].grow(kMeasureSilence);
    m_silence[1].grow(kMeasureSilence);
    blockFrames = std::max(1, blockFrames);
    withModule([&] {
        // The host changes the rate, and prepares the module for it, under the engine lock: asked
        // here, the rate is the one the module runs at.
        if (m_fMeasuredRate > 0.0f && sampleRate() != m_fMeasuredRate)
        {
            m_bRateChanged = true;
            return;
        }
        runSilence(silentBefore);
        const int channelCount = right ? 2 : 1;
        for (int done = 0; done < frames; done += blockFrames)
        {
            float* channels[2] = {left + done, right ? right + done : nullptr};
            m_pModule->processFloat(channels, std::min(blockFrames, frames - done), channelCount);
        }
        runSilence(silentAfter);
    });
}

void ovxFoldToMono(float* left, const float* right, int frames)
{
    for (int i = 0; i < frames; ++i)
        left[i] = (left[i] + right[i]) * 0.5f;
}

ovxFrequencyResponse ovxMeasureFrequencyResponse(ovxMeasurementSession& session)
{
    constexpr float kImpulse = 0.01f;
    // Whatever a module plays by itself (the ringing of what it played live, a bias settling after
    // its preparation, a hum) lies over its answer to the impulse: at the lowest bins, where it is
    // strongest, the two interfere and comb the curve. A module that can start over is measured
    // twice from its prepared state, once with the impulse and once with it inverted, and half the
    // difference is its answer alone (the even orders of its distortion cancel as well). One that
    // cannot is measured once, as it stands. A module started over first runs about a second of
    // silence, as a module in the chain has before its dialog opens: what a preparation sets going
    // (a power supply charging up from empty, a bias settling) would otherwise still move under the
    // impulse, and the curve would show the module's first tenth of a second, not what it plays.
    ovxcSampleBuffer<float> runs[2][2];
    bool twice = false;
    const float rate = session.atOneRate([&](float sampleRate) {
        twice = session.restart();
        const int silentBefore = twice ? std::max(kMeasureSilence, secondOfSilence(sampleRate)) : kMeasureSilence;
        for (int k = 0; k < (twice ? 2 : 1); ++k)
        {
            if (k == 1)
                session.restart();
            runs[k][0].reallocate(kMeasureLength);
            runs[k][1].reallocate(kMeasureLength);
            float* left = runs[k][0].data;
            float* right = runs[k][1].data;
            left[kMeasureBins] = right[kMeasureBins] = k == 0 ? kImpulse : -kImpulse;
            session.drive(left, right, kMeasureLength, kMeasureSilence, silentBefore, kMeasureSilence);
            ovxFoldToMono(left, right, kMeasureLength);
        }
    });
    float* response = runs[0][0].data;
    if (twice)
        for (int i = 0; i < kMeasureLength; ++i)
            response[i] = (response[i] - runs[1][0].data[i]) * 0.5f;
    ovxFrequencyResponse result = ovxAnalyseFrequencyResponse(response, kImpulse);
    result.sampleRate = rate;
    return result;
}

ovxFrequencyResponse ovxAnalyseFrequencyResponse(float* response, float stimulusAmplitude)
{
    ovxcSampleBuffer<float> spectrum;
    windowedSpectrum(response, spectrum);

    ovxFrequencyResponse result;
    result.level.resize(kMeasureBins);
    result.phase.resize(kMeasureBins);
    const float undo = 1.0f / stimulusAmplitude;
    float previous = 0.0f;
    for (int m = 0; m < kMeasureBins; ++m)
    {
        float re, im;
        binAt(spectrum, m, re, im);
        const float level = ovxMeasureLevel(std::sqrt(re * re + im * im) * undo);

        // The impulse stands mid-block, so every other bin changes sign: the phase is only found
        // modulo pi, and unwrapped against the bin before.
        float p = re != 0.0f ? std::atan(im / re) : (im >= 0.0f ? kOneStepBelowHalfPi : -kOneStepBelowHalfPi);
        while (p - previous > kThreeQuarterPi)
            p -= kOneStepBelowPi;
        while (p - previous < -kThreeQuarterPi)
            p += kOneStepBelowPi;
        previous = p;

        result.level[m] = level;
        result.phase[m] = p;
        result.lowestPhase = std::min(result.lowestPhase, p);
        result.highestPhase = std::max(result.highestPhase, p);
        result.highestLevel = std::max(result.highestLevel, level);
    }
    return result;
}

ovxHarmonicSpectrum ovxMeasureHarmonics(ovxMeasurementSession& session, float frequencyHz, float levelDb,
                                        int harmonicCount)
{
    ovxcSampleBuffer<float> left, right;
    left.grow(kMeasureLength);
    right.grow(kMeasureLength);
    const float sampleRate = session.atOneRate([&](float rate) {
        const std::vector<float> sine = ovxSineSignal(kMeasureLength, frequencyHz, rate, ovxMeasureAmplitude(levelDb));
        for (int i = 0; i < kMeasureLength; ++i)
            left[i] = right[i] = sine[static_cast<size_t>(i)];
        session.drive(left.data, right.data, kMeasureLength, kMeasureLength, kMeasureSilence, kMeasureSilence);
    });
    ovxFoldToMono(left.data, right.data, kMeasureLength);
    ovxHarmonicSpectrum result = ovxAnalyseHarmonics(left.data, sampleRate, frequencyHz, harmonicCount);
    result.sampleRate = sampleRate;
    return result;
}

ovxHarmonicSpectrum ovxAnalyseHarmonics(float* output, float sampleRate, float frequencyHz, int harmonicCount)
{
    ovxcSampleBuffer<float> spectrum;
    windowedSpectrum(output, spectrum);

    ovxHarmonicSpectrum result;
    result.level.resize(kMeasureBins);
    const float fundamentalBin = sampleRate > 0.0f ? frequencyHz * kMeasureLength / sampleRate : 0.0f;
    float strongest = -200.0f;
    for (int k = 0; k < kMeasureBins; ++k)
    {
        float re, im;
        binAt(spectrum, k, re, im);
        float value = ovxMeasureLevel(std::sqrt(re * re + im * im));
        const float bin = static_cast<float>(k);
        if (bin > (static_cast<float>(harmonicCount) + 0.5f) * fundamentalBin || !(bin > 0.5f * fundamentalBin))
            value -= 400.0f;
        result.level[k] = value;
        strongest = std::max(strongest, value);
    }
    for (float& value : result.level)
        value -= strongest;

    for (int n = 1; n <= harmonicCount; ++n)
    {
        const float at = static_cast<float>(n) * fundamentalBin;
        const int centre = static_cast<int>(at);
        float peak = -200.0f;
        // Six bins about the harmonic, but none nearer its neighbour: at high rates the harmonics
        // of a low tone stand only a few bins apart (50 Hz at 192 kHz: 2.1), and the fundamental's
        // own peak would be read as the 2nd harmonic.
        for (int j = centre - 3; j < centre + 3; ++j)
            if (j >= 0 && j < kMeasureBins && std::fabs(static_cast<float>(j) - at) < 0.5f * fundamentalBin)
                peak = std::max(peak, result.level[j]);
        if (!(peak > -199.0f))
            continue;
        ovxHarmonicMarker marker;
        marker.order = n;
        marker.frequency = static_cast<float>(n) * frequencyHz;
        marker.level = peak;
        const int hz = static_cast<int>(marker.frequency);
        const char* parity = n % 2 ? "odd" : "even";
        if (n == 1)
            marker.label.Printf("Fundamental (%d Hz) %.1f dB", hz, static_cast<double>(peak));
        else if (n == 2)
            marker.label.Printf("2nd, %s, (%d Hz) %.1f dB", parity, hz, static_cast<double>(peak));
        else if (n == 3)
            marker.label.Printf("3rd, %s,  (%d Hz) %.1f dB", parity, hz, static_cast<double>(peak));
        else
            marker.label.Printf("%dth, %s, (%d Hz) %.1f dB", n, parity, hz, static_cast<double>(peak));
        result.markers.push_back(marker);
    }
    return result;
}

ovxImpulseCapture ovxCaptureImpulseResponse(ovxMeasurementSession& session)
{
    int frames = 0;
    std::vector<float> left, right;
    const float rate = session.atOneRate([&](float sampleRate) {
        frames = secondOfSilence(sampleRate);
        left.assign(static_cast<size_t>(frames), 0.0f);
        right.assign(static_cast<size_t>(frames), 0.0f);
        if (frames > 100)
            left[100] = right[100] = 1.0f;
        session.drive(left.data(), right.data(), frames, kMeasureSilence, frames, 0);
    });

    std::vector<float> interleaved(2 * static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
    {
        interleaved[2 * static_cast<size_t>(i)] = left[static_cast<size_t>(i)];
        interleaved[2 * static_cast<size_t>(i) + 1] = right[static_cast<size_t>(i)];
    }
    ovxImpulseCapture capture;
    capture.finite = ovxTrimImpulseResponse(interleaved) != kImpulseNotFinite;
    capture.interleaved = std::move(interleaved);
    capture.sampleRate = rate;
    return capture;
}

int ovxTrimImpulseResponse(std::vector<float>& interleaved)
{
    float peak = 0.0f;
    for (float v : interleaved)
    {
        // One sample that is no number, or infinite, makes the whole response useless as an impulse.
        if (!std::isfinite(v))
        {
            interleaved.clear();
            return kImpulseNotFinite;
        }
        peak = std::max(peak, std::fabs(v));
    }
    if (!(peak > 0.0f))
    {
        interleaved.clear();
        return 0;
    }
    const float scale = 1.0f / peak;
    for (float& v : interleaved)
        v *= scale;

    // A frame counts when either channel is heard, so a module that answers in anti-phase on its
    // two channels keeps its response.
    const float threshold = std::exp(-48.0f / kDbScale);
    const int frames = static_cast<int>(interleaved.size() / 2);
    auto loud = [&](int i) {
        return std::fabs(interleaved[2 * static_cast<size_t>(i)]) >= threshold ||
               std::fabs(interleaved[2 * static_cast<size_t>(i) + 1]) >= threshold;
    };
    int first = 0;
    while (first < frames && !loud(first))
        ++first;
    int end = frames;
    while (end > first && !loud(end - 1))
        --end;
    interleaved.erase(interleaved.begin(), interleaved.begin() + 2 * static_cast<std::ptrdiff_t>(first));
    interleaved.resize(2 * static_cast<size_t>(end - first));
    return end - first;
}

namespace
{
// sin(phase) x amplitude(i) from i = first on, the phase stepping in double and wrapping each turn.
template <typename tENVELOPE>
void writeSine(std::vector<float>& out, int first, float frequencyHz, float sampleRate, tENVELOPE envelope)
{
    const double step = sampleRate > 0.0f ? kTwoPi * static_cast<double>(frequencyHz) / sampleRate : 0.0;
    double phase = 0.0;
    for (size_t i = static_cast<size_t>(std::max(first, 0)); i < out.size(); ++i)
    {
        out[i] = static_cast<float>(std::sin(phase) * envelope());
        phase += step;
        if (phase >= kTwoPi)
            phase -= kTwoPi;
    }
}
}  // namespace

std::vector<float> ovxSineSignal(int count, float frequencyHz, float sampleRate, float amplitude)
{
    std::vector<float> out(static_cast<size_t>(std::max(count, 0)));
    writeSine(out, 0, frequencyHz, sampleRate, [amplitude] { return static_cast<double>(amplitude); });
    return out;
}

std::vector<float> ovxBurstSignal(int count, float frequencyHz, float sampleRate, float amplitude, float halfLife)
{
    std::vector<float> out(static_cast<size_t>(std::max(count, 0)));
    const double decay = halfLife > 0.0f ? std::exp(std::log(0.5) / halfLife) : 0.0;
    double a = amplitude;
    // The first sample at or beyond a quarter of the block starts the burst.
    const int first = static_cast<int>(std::ceil(0.25 * count));
    writeSine(out, first, frequencyHz, sampleRate, [&] {
        const double now = a;
        a *= decay;
        return now;
    });
    return out;
}

std::vector<float> ovxMeasureMonoOutput(ovxMeasurementSession& session, const std::vector<float>& input)
{
    std::vector<float> output = input;
    session.drive(output.data(), nullptr, static_cast<int>(output.size()), kMeasureSilence, kMeasureSilence,
                  kMeasureSilence);
    return output;
}
