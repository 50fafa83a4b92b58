// Impulse loading into an FFT convolver: reading the file the settings record names, conditioning
// the impulse (split, trim, resample, normalise, flush), partitioning and transforming it, and
// handing the result to the convolver whole; plus the shaping filters' design and gain setters.

#include "ovxcFFTConvolver.h"

#include "ovxByteText.h"
#include "ovxCrackers.h"
#include "ovxImpulseFile.h"
#include "ovxResample.h"
#include "ovxTrace.h"

#include <wx/string.h>

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// The source name under which impulse loading writes its trace rows.
const char* const kTraceSource = "primitives/ovxConvolver/ovxcFFTConvolver";

// Fixed levels on the program's dB scale (gain = e^(dB / 8.656)), formed in single precision.
const float kLeadingThreshold = std::exp(-3.6968577f);    // -32 dB: where an impulse starts
const float kTrailingThreshold = std::exp(-11.090573f);   // -96 dB: where its tail ends
const float kRmsTarget = std::exp(-6.353974f);            // -55 dB: the RMS every channel gets
template <typename T>
void swapBuffers(ovxcSampleBuffer<T>& a, ovxcSampleBuffer<T>& b) noexcept
{
    std::swap(a.allocation, b.allocation);
    std::swap(a.data, b.data);
    std::swap(a.capacity, b.capacity);
    std::swap(a.owns, b.owns);
}

// A frequency the record cannot use (zero, denormal, not finite, below 10 Hz) becomes its default.
void repairFrequency(float& frequency, float fallback) noexcept
{
    const float f = frequency;
    if (!std::isfinite(f) || ovxCrackers::fixFloat(f) == 0.0f || f < IRSettings::kLowestFrequency)
        frequency = fallback;
}

// A shaping gain as the filters use it: sanitised and held within the stock range, where the
// first-order shelf designs stay finite.
float shapingGain(float gainDb) noexcept
{
    const float g = ovxCrackers::fixFloat(gainDb);
    const float limit = ovxImpulseLoading::kShapingGainLimitDb;
    return g > limit ? limit : (g < -limit ? -limit : g);
}

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

} // namespace

// ---- preparing a load (no convolver state touched) ----------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::prepareLoad(
    float sampleRate, const IRSettings& settings, const wxString& folder) const
{
    std::unique_ptr<ovxcPreparedImpulse<T>> prepared;
    try
    {
        prepared = std::make_unique<ovxcPreparedImpulse<T>>();
        prepared->settings = settings;
        prepared->fftSize = N;
        prepared->engineRate = sampleRate;
        prepared->runRate = ovxcRecordSwitch::isOn(settings.halfRate) ? sampleRate * 0.5f : sampleRate;

        // The name: at most 255 bytes up to its terminator; a field without one names no file.
        std::string name;
        const bool terminated = settings.readName(name);
        if (!terminated)
            name.assign(settings.name, IRSettings::kNameBytes - 1);
        wxString path;
        ovxImpulseStatus status = ovxImpulseFile::resolvePath(
            folder, ovxTextFromBytes(name), ovxcRecordSwitch::isOn(settings.pathMode), path);
        if (!terminated)
            status = ovxImpulseStatus::noName;
        prepared->path = utf8(path);

        ovxImpulseData data;
        if (status == ovxImpulseStatus::ok)
        {
            ovxImpulseLimits limits;
            limits.maxFrames = ovxImpulseLoading::kMaxFileFrames;
            limits.targetRate = prepared->runRate;
            limits.maxResampledFrames = ovxImpulseLoading::kMaxImpulseFrames;
            status = std::isfinite(sampleRate) && sampleRate > 0.0f ? ovxImpulseFile::read(path, limits, data)
                                                                   : ovxImpulseStatus::badTargetRate;
        }
        prepared->status = status;
        if (status != ovxImpulseStatus::ok)
        {
            if (ovxImpulseFile::gaveNoSamples(status))
                trace(kTraceSource, __LINE__, OVX_LOG_VERBOSE, "No impulse file loaded.");
            trace(kTraceSource, __LINE__, OVX_LOG_VERBOSE, "Impulse file %s refused: %s", prepared->path.c_str(),
                  ovxImpulseFile::describe(status));
            return prepared;
        }

        trace(kTraceSource, __LINE__, OVX_LOG_VERBOSE, "Loading impulse file with %d impulses.", data.frames);
        std::int32_t frames = data.frames;
        FFTReal<T> fft(N);
        if constexpr (std::is_same_v<T, float>)
        {
            prepareImpulse(data.samples.get(), frames, data.channels, static_cast<float>(data.sampleRate),
                           prepared->runRate, *prepared, fft);
        }
        else
        {
            const std::size_t count = static_cast<std::size_t>(data.frames) * static_cast<std::size_t>(data.channels);
            std::unique_ptr<T[]> samples(new T[count]);
            for (std::size_t i = 0; i < count; ++i)
                samples[i] = static_cast<T>(data.samples[i]);
            data.samples.reset();
            prepareImpulse(samples.get(), frames, data.channels, static_cast<float>(data.sampleRate),
                           prepared->runRate, *prepared, fft);
        }
        prepared->loaded = true;
    }
    catch (const std::bad_alloc&)
    {
        if (!prepared)
            return nullptr;
        trace(kTraceSource, __LINE__, OVX_LOG_ERROR, "Out of memory while loading impulse file %s",
              prepared->path.c_str());
        prepared->loaded = false;
        prepared->status = ovxImpulseStatus::outOfMemory;
    }
    return prepared;
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::prepareImpulse(const T* samples, std::int32_t& frames,
                                                                           std::int32_t channels, float fileRate,
                                                                           float targetRate,
                                                                           ovxcPreparedImpulse<T>& into,
                                                                           FFTReal<T>& fft) const
{
    ovxcSampleBuffer<T> channel[2];   // released on every way out
    const std::int32_t n = frames;
    if (n > 0)
    {
        channel[0].grow(n);
        channel[1].grow(n);
        T* left = channel[0].data;
        T* right = channel[1].data;
        if (channels == 1)
        {
            std::memcpy(left, samples, sizeof(T) * static_cast<std::size_t>(n));
            std::memcpy(right, samples, sizeof(T) * static_cast<std::size_t>(n));
        }
        else if (channels == 2)
        {
            for (std::int32_t i = 0; i < n; ++i)
            {
                left[i] = samples[2 * i];
                right[i] = samples[2 * i + 1];
            }
        }

        // The impulse starts where either channel first rises above -32 dB and ends where both
        // have fallen below -96 dB for good. NaN counts as quiet.
        const T lead = static_cast<T>(kLeadingThreshold);
        const T trail = static_cast<T>(kTrailingThreshold);
        std::int32_t first = n;
        for (std::int32_t i = 0; i < n; ++i)
            if (std::fabs(left[i]) > lead || std::fabs(right[i]) > lead)
            {
                first = i;
                break;
            }
        std::int32_t end = first;
        for (std::int32_t i = n - 1; i >= first; --i)
            if (std::fabs(left[i]) > trail || std::fabs(right[i]) > trail)
            {
                end = i + 1;
                break;
            }

        if (end > first)
        {
            frames = end - first;
            trace(kTraceSource, __LINE__, OVX_LOG_VERBOSE, "Triming impulse file to %d samples", frames);
            std::memmove(left, left + first, sizeof(T) * static_cast<std::size_t>(frames));
            std::memmove(right, right + first, sizeof(T) * static_cast<std::size_t>(frames));
        }
        // An impulse that never rises above the leading threshold is kept whole, but it is still
        // brought to the run rate and to the common level: played at the file's own rate it would
        // come out at the wrong length and pitch.

        for (ovxcSampleBuffer<T>& buffer : channel)
            ovxImpulseFile::fullScaleOverloaded(buffer.data, frames);

        if (frames > 3)
        {
            const ovxResample<T, tQUALITYMODE> resampler(fileRate, targetRate);
            std::int32_t length = frames;
            resampler.resample(channel[0], frames, &length);
            resampler.resample(channel[1], frames, &length);
            frames = length;
        }

        into.silent = true;
        for (ovxcSampleBuffer<T>& buffer : channel)
        {
            T* x = buffer.data;
            T sum = 0;
            for (std::int32_t i = 0; i < frames; ++i)
                sum += x[i] * x[i];
            const T rms = std::sqrt(sum / static_cast<T>(frames));
            // Each channel on its own; a silent one stays silent. (A sum that overflowed would
            // turn every sample into 0 x inf: the full-scale step above keeps it finite, and a
            // channel whose sum is not finite all the same is left unscaled.)
            if (frames > 0 && rms != T(0) && std::isfinite(rms))
            {
                const T gain = static_cast<T>(kRmsTarget) / rms;
                for (std::int32_t i = 0; i < frames; ++i)
                    x[i] *= gain;
            }
            for (std::int32_t i = 0; i < frames; ++i)
            {
                x[i] = ovxFlushTiny(x[i]);
                into.silent = into.silent && x[i] == T(0);
            }
        }
    }
    partitionImpulse(channel[0].data, channel[1].data, frames, targetRate, into, fft);
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::partitionImpulse(const T* channel0, const T* channel1,
                                                                             std::int32_t length, float targetRate,
                                                                             ovxcPreparedImpulse<T>& into,
                                                                             FFTReal<T>& fft) const
{
    if (length < 0)
        length = 0;
    // floor(length x 2/N) + 1: a length of exactly k x B gets a last partition of zeros.
    std::int32_t partitions;
    if constexpr (std::is_same_v<T, float>)
        partitions = static_cast<std::int32_t>(std::floor(static_cast<float>(length) * (2.0f / N))) + 1;
    else
        partitions = static_cast<std::int32_t>(std::floor(static_cast<double>(length) * (2.0 / N))) + 1;
    into.partitions = partitions;
    into.frames = length;

    into.partitionWindow.reallocate(N);
    for (std::int32_t i = 0; i < B; ++i)
        into.partitionWindow[i] = T(1);

    const std::int32_t values = partitions * N;
    for (int c = 0; c < 2; ++c)
    {
        into.irStore[c].reallocate(values);
        into.historyStore[c].reallocate(values);
        into.irSpectra[c].assign(static_cast<std::size_t>(partitions), nullptr);
        into.history[c].assign(static_cast<std::size_t>(partitions), nullptr);
        for (std::int32_t k = 0; k < partitions; ++k)
        {
            into.irSpectra[c][static_cast<std::size_t>(k)] = into.irStore[c].data + k * N;
            into.history[c][static_cast<std::size_t>(k)] = into.historyStore[c].data + k * N;
        }
    }

    // The 1/N cancels the unscaled inverse transform; 22050 / rate keeps the wet level of an
    // impulse independent of the rate it runs at.
    const T scale = static_cast<T>(22050.0 / static_cast<double>(targetRate) * (1.0 / N));
    const T* window = into.partitionWindow.data;
    ovxcSampleBuffer<T> work;
    work.grow(N);
    for (int c = 0; c < 2; ++c)
    {
        const T* source = c == 0 ? channel0 : channel1;
        for (std::int32_t k = 0; k < partitions; ++k)
        {
            T* slice = into.irSpectra[c][static_cast<std::size_t>(k)];
            for (std::int32_t i = 0; i < N; ++i)
            {
                const std::int32_t index = k * B + i;
                const T v = index < length ? source[index] : T(0);
                slice[i] = v * window[i] * scale;
            }
            fft.forwardTransform(work.data, slice);
            std::memcpy(slice, work.data, sizeof(T) * N);
        }
    }
}

// ---- handing a load over ------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
bool ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::commitLoad(IRSettings* settings,
                                                                       std::unique_ptr<ovxcPreparedImpulse<T>>& prepared)
{
    if (settings == nullptr)
        return false;
    // The mix follows the record whatever becomes of the file, so the dry signal passes as it says.
    setMix(ovxCrackers::fixFloat(settings->mix));
    // The caller's record leaves with usable frequencies; the convolver's copy keeps what came in.
    repairFrequency(settings->lowFrequency, IRSettings::kDefaultLowFrequency);
    repairFrequency(settings->midFrequency, IRSettings::kDefaultMidFrequency);
    repairFrequency(settings->highFrequency, IRSettings::kDefaultHighFrequency);

    if (!prepared || !prepared->loaded || prepared->fftSize != N)
    {
        // The impulse in use, the settings it was made for and the filters stay as they were.
        std::string path;
        ovxImpulseStatus why = ovxImpulseStatus::ok;
        if (prepared)
        {
            path = prepared->path;
            why = prepared->loaded ? ovxImpulseStatus::ok : prepared->status;
        }
        ovxImpulseFile::reportLoadFailure(wxString::FromUTF8(path.data(), path.size()), why);
        return false;
    }
    if (prepared->silent)
    {
        // It loads as the file has it, but the user hears nothing of it and is told why.
        trace(kTraceSource, __LINE__, OVX_LOG_WARNING, "Impulse file %s is silent", prepared->path.c_str());
        ovxImpulseFile::reportSilentImpulse(wxString::FromUTF8(prepared->path.data(), prepared->path.size()));
    }

    m_irSettings = prepared->settings;

    // Two channels from now on; the FIFOs start again when they served fewer.
    if (m_iChannels <= 1)
    {
        for (int c = 0; c < 2; ++c)
        {
            m_inputFifo[c].reset(0, 0);
            m_outputFifo[c].reset(3 * B, 3 * B);
        }
    }
    if (m_iChannels != 2)
    {
        m_iChannels = 2;
        m_fadeIn[0] = m_fadeIn[1] = 0;
    }

    swapBuffers(m_partitionWindow, prepared->partitionWindow);

    // Designed for the rate the filters run at: the full rate, after the half-rate path.
    designShapingFilters(*settings, prepared->engineRate);
    clearShapingHistory();

    // processSample starts a fresh block.
    for (int c = 0; c < 2; ++c)
    {
        m_iBlockPos[c] = 0;
        m_blockIn[c].grow(B);
        m_blockOut[c].grow(B);
        m_blockIn[c].clear();
        m_blockOut[c].clear();
    }

    // The new partitions and an empty delay line, swapped in whole.
    for (int c = 0; c < 2; ++c)
    {
        swapBuffers(m_irStore[c], prepared->irStore[c]);
        swapBuffers(m_historyStore[c], prepared->historyStore[c]);
        m_irSpectra[c].swap(prepared->irSpectra[c]);
        m_history[c].swap(prepared->history[c]);
        m_iHistoryFront[c] = 0;
    }
    std::swap(m_iPartitions, prepared->partitions);
    prepared->loaded = false;   // it now holds the impulse that was replaced

    reserveBlock(m_iReservedFrames > 0 ? m_iReservedFrames : ovxImpulseLoading::kDefaultReservedFrames);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
bool ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::loadImpulse(float sampleRate, IRSettings* settings,
                                                                        const wxString& folder)
{
    if (settings == nullptr)
        return false;
    std::unique_ptr<ovxcPreparedImpulse<T>> prepared = prepareLoad(sampleRate, *settings, folder);
    return commitLoad(settings, prepared);
}

// ---- shaping filters ----------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::designShapingFilters(const IRSettings& record, float rate)
{
    const T fs = static_cast<T>(rate);
    m_lowFilter.initLowShelfCentred(fs, static_cast<T>(record.lowFrequency),
                                    static_cast<T>(shapingGain(record.lowGainDb)), static_cast<T>(0.5f));
    m_midFilter.initEqualizer(fs, static_cast<T>(record.midFrequency), static_cast<T>(shapingGain(record.midGainDb)),
                              static_cast<T>(0.25f));
    m_highFilter.initHighShelfCentred(fs, static_cast<T>(record.highFrequency),
                                      static_cast<T>(shapingGain(record.highGainDb)), static_cast<T>(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::setShapingGain(ovxcGenfilter<T, tQUALITYMODE>& filter,
                                                                           float gainDb) noexcept
{
    if (std::isnan(gainDb))
        return;
    // The filter compares with the gain it holds and redesigns only on a change.
    filter.setGainDb(static_cast<T>(shapingGain(gainDb)));
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::setLowGain(float gainDb)
{
    setShapingGain(m_lowFilter, gainDb);
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::setMidGain(float gainDb)
{
    setShapingGain(m_midFilter, gainDb);
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::setHighGain(float gainDb)
{
    setShapingGain(m_highFilter, gainDb);
}

// The class itself is instantiated with the processing; these are the members defined here.
#define OVX_FFT_CONVOLVER_LOAD_MEMBERS(T, n, o, s)                                                              \
    template std::unique_ptr<ovxcPreparedImpulse<T>> ovxcFFTConvolver<T, n, o, s>::prepareLoad(                   \
        float, const IRSettings&, const wxString&) const;                                                         \
    template void ovxcFFTConvolver<T, n, o, s>::prepareImpulse(const T*, std::int32_t&, std::int32_t, float,      \
                                                              float, ovxcPreparedImpulse<T>&, FFTReal<T>&) const; \
    template void ovxcFFTConvolver<T, n, o, s>::partitionImpulse(const T*, const T*, std::int32_t, float,         \
                                                                ovxcPreparedImpulse<T>&, FFTReal<T>&) const;      \
    template bool ovxcFFTConvolver<T, n, o, s>::commitLoad(IRSettings*, std::unique_ptr<ovxcPreparedImpulse<T>>&); \
    template bool ovxcFFTConvolver<T, n, o, s>::loadImpulse(float, IRSettings*, const wxString&);                 \
    template void ovxcFFTConvolver<T, n, o, s>::designShapingFilters(const IRSettings&, float);                   \
    template void ovxcFFTConvolver<T, n, o, s>::setShapingGain(ovxcGenfilter<T, n>&, float) noexcept;             \
    template void ovxcFFTConvolver<T, n, o, s>::setLowGain(float);                                                \
    template void ovxcFFTConvolver<T, n, o, s>::setMidGain(float);                                                \
    template void ovxcFFTConvolver<T, n, o, s>::setHighGain(float);
OVX_FFT_CONVOLVER_INSTANCES(OVX_FFT_CONVOLVER_LOAD_MEMBERS, float, 0)
OVX_FFT_CONVOLVER_INSTANCES(OVX_FFT_CONVOLVER_LOAD_MEMBERS, double, 1)
