// The convolver object and its processing: the block path shared by both processing operations,
// the partition step, the half-rate path and the mix. Impulse loading lives in
// ovxcFFTConvolver_load.cpp.

#include "ovxcFFTConvolver.h"

#include "ovxVectorUnit.h"
#include "ovxcBlockPieces.h"

#include <cstring>
#include <new>

// ---- object -----------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::ovxcFFTConvolver()
    : m_lowFilter(OVX_FILTER_EQUALIZER, T(44100)), m_midFilter(OVX_FILTER_EQUALIZER, T(44100)),
      m_highFilter(OVX_FILTER_EQUALIZER, T(44100))
{
    std::memset(&m_irSettings, 0, sizeof(m_irSettings));
    m_pFFT = new FFTReal<T>(N);
    this->m_iOrder = tORDER;
    this->m_iBlockLength = B;
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::~ovxcFFTConvolver()
{
    delete m_pFFT;
}

template <typename tFLOAT, int tQUALITYMODE>
Sn_fftconv<tFLOAT, tQUALITYMODE>* createFFTConvolver(std::int32_t order)
{
    try
    {
        switch (order)
        {
        case 14: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 14, 16384>;
        case 13: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 13, 8192>;
        case 12: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 12, 4096>;
        case 11: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 11, 2048>;
        case 10: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 10, 1024>;
        case 9: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 9, 512>;
        case 8: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 8, 256>;
        default: return new ovxcFFTConvolver<tFLOAT, tQUALITYMODE, 7, 128>;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

template Sn_fftconv<float, 0>* createFFTConvolver<float, 0>(std::int32_t order);
template Sn_fftconv<double, 1>* createFFTConvolver<double, 1>(std::int32_t order);

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::reserveBlock(std::int32_t frames)
{
    if (frames < 1)
        frames = 1;
    if (frames > m_iReservedFrames)
        m_iReservedFrames = frames;
    frames = m_iReservedFrames;
    m_fftBuffer.grow(N);
    for (int c = 0; c < 2; ++c)
    {
        m_dry[c].grow(frames);
        m_ifftOut[c].grow(N);
        // The input FIFO never holds more than B - 1 samples between blocks, the output FIFO never
        // more than 3B plus one block (see processChannelBlock).
        m_inputFifo[c].reserve(B + frames);
        m_outputFifo[c].reserve(3 * B + B + frames);
        m_blockIn[c].grow(B);
        m_blockOut[c].grow(B);
    }
}

// ---- mix and history ----------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::setMix(float value)
{
    m_fWet = 0.1f * value;
    m_fDry = 1.0f - m_fWet;
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::clearHistory()
{
    for (int c = 0; c < 2; ++c)
    {
        m_blockIn[c].clear();
        m_blockOut[c].clear();
        m_historyStore[c].clear();
        m_inputFifo[c].clear();
        m_outputFifo[c].clear();
        m_fadeIn[c] = 0;
    }
    // A NaN that once reached the shaping filters would otherwise stay in their state for good.
    clearShapingHistory();
    // The half-rate path's waiting samples and filter histories are pending signal too.
    m_halfRate.reset();
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::clearShapingHistory() noexcept
{
    for (ovxcGenfilter<T, tQUALITYMODE>* filter : {&m_lowFilter, &m_midFilter, &m_highFilter})
        for (int c = 0; c < 2; ++c)
            filter->x1[c] = filter->x2[c] = filter->y1[c] = filter->y2[c] = 0;
}

// ---- processing ---------------------------------------------------------------------------------

namespace {

// target[i] += x[i] for i < n, n a whole number of 32-byte registers.
template <typename T, int tBYTES>
[[gnu::always_inline]] inline void addInto(T* __restrict target, const T* __restrict x, std::int32_t n) noexcept
{
    typedef T Vec __attribute__((vector_size(tBYTES)));
    constexpr std::int32_t kLanes = tBYTES / static_cast<std::int32_t>(sizeof(T));
    for (std::int32_t i = 0; i < n; i += kLanes)
    {
        Vec a, b;
        std::memcpy(&a, target + i, sizeof a);
        std::memcpy(&b, x + i, sizeof b);
        a += b;
        std::memcpy(target + i, &a, sizeof a);
    }
}

template <typename T>
OVX_TARGET_AVX2 void addIntoAvx2(T* __restrict target, const T* __restrict x, std::int32_t n) noexcept
{
    addInto<T, 32>(target, x, n);
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::processBuffers(T** buffers, std::int32_t frames,
                                                                           std::int32_t channels)
{
    if (buffers == nullptr || frames <= 0)
        return;
    if (channels > 2)
        channels = 2;
    // A block longer than reserveBlock covered goes through in pieces of the reserved length, so
    // that nothing grows on the audio thread. Every sample passes the FIFOs and the filters in
    // the same order either way: the pieces play exactly what the whole block would.
    ovxcInPieces(frames, m_iReservedFrames, [&](std::int32_t at, std::int32_t count) {
        T* parts[2] = {nullptr, nullptr};
        for (std::int32_t c = 0; c < channels; ++c)
            parts[c] = buffers[c] ? buffers[c] + at : nullptr;
        processPiece(parts, count, channels);
    });
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::processPiece(T** buffers, std::int32_t frames,
                                                                         std::int32_t channels)
{
    for (std::int32_t c = 0; c < channels; ++c)
    {
        T* x = buffers[c];
        if (x == nullptr)
            continue;
        m_dry[c].grow(frames);
        T* dry = m_dry[c].data;
        std::memcpy(dry, x, sizeof(T) * static_cast<std::size_t>(frames));
        processChannelBlock(x, frames, c, channels);
        // The mix is formed in single precision in both builds.
        const float wet = m_fWet;
        const float dryGain = m_fDry;
        for (std::int32_t j = 0; j < frames; ++j)
            x[j] = static_cast<T>(static_cast<float>(x[j]) * wet + static_cast<float>(dry[j]) * dryGain);
    }
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::processSampleBlock(std::int32_t c, std::int32_t channels)
{
    processChannelBlock(m_blockIn[c].data, B, c, channels);
    m_blockOut[c].grow(B);
    std::memcpy(m_blockOut[c].data, m_blockIn[c].data, sizeof(T) * B);
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::updateChannelCount(std::int32_t channels)
{
    if (channels == m_iChannels)
        return;
    if (m_iChannels <= 0 || (m_iChannels == 1 && channels == 2))
    {
        // Both FIFO pairs start again: empty input, three blocks of silence ahead of the output.
        for (int c = 0; c < 2; ++c)
        {
            m_inputFifo[c].restart(0);
            m_outputFifo[c].restart(3 * B);
        }
    }
    m_fadeIn[0] = m_fadeIn[1] = 0;
    m_iChannels = channels;
}

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::processChannelBlock(T* block, std::int32_t count,
                                                                                std::int32_t c,
                                                                                std::int32_t channels)
{
    if (m_iPartitions == 0)
    {
        // No impulse loaded: the wet signal is silence.
        std::memset(block, 0, sizeof(T) * static_cast<std::size_t>(count));
        return;
    }
    // Every per-channel member holds two channels.
    if (channels < 1)
        channels = 1;
    else if (channels > 2)
        channels = 2;
    if (channels != m_iChannels)
    {
        m_historyStore[0].clear();
        m_historyStore[1].clear();
        m_fadeIn[0] = m_fadeIn[1] = 0;
    }
    updateChannelCount(channels);

    const bool halfRate = ovxcRecordSwitch::isOn(m_irSettings.halfRate);
    std::int32_t m = count;
    if (halfRate)
        m = m_halfRate.decimate(block, count, c);

    m_ifftOut[c].grow(N);
    ovxFifo<T>& input = m_inputFifo[c];
    ovxFifo<T>& output = m_outputFifo[c];
    input.write(block, m);
    while (input.fill >= B)
    {
        pushInputSpectrum(input.data(), c);
        input.discard(B);
        accumulateSpectra(m_ifftOut[c].data, c);
        // Overlap-add: the first half onto the previous step's tail, the second onto new zeros.
        if (output.fill < B)
            output.write(nullptr, B - output.fill);   // never short after a priming; kept safe anyway
        const std::int32_t end = output.fill;
        output.write(nullptr, B);
        T* target = output.data() + (end - B);
        const T* result = m_ifftOut[c].data;
        if (ovxVectorUnit::useAvx2())
            addIntoAvx2(target, result, N);
        else
            addInto<T, 16>(target, result, N);
    }
    output.read(block, m);

    if (halfRate)
        m_halfRate.interpolate(block, m, count, c);

    // The shaping filters with their histories in locals: the block cannot alias them, so each
    // step's history stays in registers.
    auto low = m_lowFilter.firstOrderLocal(c);
    auto mid = m_midFilter.biquadLocal(c);
    auto high = m_highFilter.firstOrderLocal(c);
    for (std::int32_t j = 0; j < count; ++j)
        block[j] = high.step(mid.step(low.step(block[j])));
    m_lowFilter.put(low, c);
    m_midFilter.put(mid, c);
    m_highFilter.put(high, c);
}

// ---- partition step -----------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::pushInputSpectrum(const T* block, std::int32_t c) noexcept
{
    T* padded = m_fftBuffer.data;
    std::memcpy(padded, block, sizeof(T) * B);
    std::memset(padded + B, 0, sizeof(T) * B);
    // The oldest slot becomes the newest: the delay line moves by one index.
    const std::int32_t partitions = static_cast<std::int32_t>(m_history[c].size());
    std::int32_t& front = m_iHistoryFront[c];
    front = (front == 0 ? partitions : front) - 1;
    m_pFFT->forwardTransform(m_history[c][static_cast<std::size_t>(front)], padded);
}

namespace {

// acc += g x, bin by bin, on spectra in the packed layout (real parts of bins 0..N/2 first, then
// the sign-reversed imaginary parts of bins 1..N/2-1). The loop runs over all N/2 positions so it
// vectorises without a remainder; it treats bin N/2's real part as bin 0's imaginary part, and
// the two purely real bins are put right afterwards. With tFIRST the sum starts from +0 in place
// of reading an emptied acc: the same additions, without the stores and loads of emptying it.
template <bool tFIRST, typename T, int H>
[[gnu::always_inline]] inline void multiplyAccumulate(T* __restrict accRe, T* __restrict accIm,
                                                      const T* __restrict gRe, const T* __restrict gIm,
                                                      const T* __restrict xRe, const T* __restrict xIm) noexcept
{
    const auto start = [&](const T* acc, int k) __attribute__((always_inline)) { return tFIRST ? T(0) : acc[k]; };
    const T dc = start(accRe, 0) + gRe[0] * xRe[0];
    const T nyquist = start(accIm, 0) + gIm[0] * xIm[0];
    for (int k = 0; k < H; ++k)
    {
        const T gr = gRe[k], gi = gIm[k], xr = xRe[k], xi = xIm[k];
        accRe[k] = start(accRe, k) + (gr * xr - gi * xi);
        accIm[k] = start(accIm, k) + (gr * xi + gi * xr);
    }
    accRe[0] = dc;
    accIm[0] = nyquist;
}

// The sum over the partitions (partition k with the k-th newest input spectrum, from slot on),
// into acc; the AVX2 body takes 32 bytes a register, each bin the same operations in the same order.
template <typename T, int H>
[[gnu::always_inline]] inline void sumPartitions(T* acc, const std::vector<T*>& impulse, const std::vector<T*>& history,
                                                 std::size_t slot) noexcept
{
    const std::size_t partitions = impulse.size();
    const std::size_t slots = history.size();
    for (std::size_t k = 0; k < partitions; ++k)
    {
        const T* g = impulse[k];
        const T* x = history[slot];
        if (k == 0)
            multiplyAccumulate<true, T, H>(acc, acc + H, g, g + H, x, x + H);
        else
            multiplyAccumulate<false, T, H>(acc, acc + H, g, g + H, x, x + H);
        if (++slot == slots)
            slot = 0;
    }
}

template <typename T, int H>
OVX_TARGET_AVX2 void sumPartitionsAvx2(T* acc, const std::vector<T*>& impulse, const std::vector<T*>& history,
                                       std::size_t slot) noexcept
{
    sumPartitions<T, H>(acc, impulse, history, slot);
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
void ovxcFFTConvolver<tFLOAT, tQUALITYMODE, tORDER, tSIZE>::accumulateSpectra(T* out, std::int32_t c) noexcept
{
    T* acc = m_fftBuffer.data;
    // Partition k meets the k-th newest input spectrum; there is at least one partition.
    const std::size_t slot = static_cast<std::size_t>(m_iHistoryFront[c]);
    if (ovxVectorUnit::useAvx2())
        sumPartitionsAvx2<T, B>(acc, m_irSpectra[c], m_history[c], slot);
    else
        sumPartitions<T, B>(acc, m_irSpectra[c], m_history[c], slot);
    m_pFFT->inverseTransform(acc, out);
}

#define OVX_FFT_CONVOLVER_DEFINE(T, n, o, s) template class ovxcFFTConvolver<T, n, o, s>;
OVX_FFT_CONVOLVER_INSTANCES(OVX_FFT_CONVOLVER_DEFINE, float, 0)
OVX_FFT_CONVOLVER_INSTANCES(OVX_FFT_CONVOLVER_DEFINE, double, 1)
