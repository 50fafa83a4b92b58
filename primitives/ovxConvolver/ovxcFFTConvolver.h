#pragma once
// Uniformly partitioned FFT convolution of one or two channels with a loaded impulse response:
// zero-padded blocks of B = N/2 samples, transformed with an N-point real FFT, multiplied with the
// spectra of the impulse's B-sample partitions and overlap-added back. A frequency-domain delay
// line holds the spectra of the last P input blocks; it advances by moving one index, never by
// copying or allocating. The wet signal then passes three shaping filters (low shelf, mid peak,
// high shelf) and is mixed with the dry one. Optionally the convolution runs at half the rate.
//
// One class per FFT size (tSIZE = 2^tORDER, orders 7..14), so every block length and loop bound
// is a compile-time constant; owners hold it through Sn_fftconv (see there for the threads).

#include "FFTReal.h"
#include "IRSettings.h"
#include "Sn_fftconv.h"
#include "ovxFifo.h"
#include "ovxQuickDoubleHalf.h"
#include "ovxcGenfilter.h"
#include "ovxcSampleBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

// Fixed values of impulse loading.
struct ovxImpulseLoading
{
    static constexpr std::int32_t kMaxFileFrames = 1000000;   // most frames read from one file
    // The longest impulse a convolver holds after resampling: 2^22 frames (21.8 s at 192 kHz),
    // which keeps P x N inside 32 bits for every order.
    static constexpr std::int64_t kMaxImpulseFrames = std::int64_t(1) << 22;
    static constexpr std::int32_t kDefaultReservedFrames = 8192;   // reserved at the first load
    static constexpr float kShapingGainLimitDb = 24.0f;
};

template <typename tFLOAT, int tQUALITYMODE, int tORDER, int tSIZE>
class ovxcFFTConvolver : public Sn_fftconv<tFLOAT, tQUALITYMODE>
{
    static_assert(tSIZE == (1 << tORDER) && tORDER >= 7 && tORDER <= 14);

public:
    using T = tFLOAT;
    static constexpr std::int32_t N = tSIZE;       // FFT length
    static constexpr std::int32_t B = tSIZE / 2;   // block and partition length
    using Base = Sn_fftconv<tFLOAT, tQUALITYMODE>;
    using Base::m_blockIn;
    using Base::m_blockOut;
    using Base::m_fadeIn;
    using Base::m_fDry;
    using Base::m_fWet;
    using Base::m_iBlockPos;
    using Base::m_iPartitions;

    // Any thread but the audio thread; allocates the FFT tables and the half-rate filters.
    ovxcFFTConvolver();
    ~ovxcFFTConvolver() override;

    ovxcFFTConvolver(const ovxcFFTConvolver&) = delete;
    ovxcFFTConvolver& operator=(const ovxcFFTConvolver&) = delete;

    void setLowGain(float gainDb) override;
    void setMidGain(float gainDb) override;
    void setHighGain(float gainDb) override;
    void processBuffers(T** buffers, std::int32_t frames, std::int32_t channels) override;
    bool loadImpulse(float sampleRate, IRSettings* settings, const wxString& folder) override;
    void setMix(float value) override;
    void clearHistory() override;
    void reserveBlock(std::int32_t frames) override;
    std::unique_ptr<ovxcPreparedImpulse<T>> prepareLoad(float sampleRate, const IRSettings& settings,
                                                        const wxString& folder) const override;
    bool commitLoad(IRSettings* settings, std::unique_ptr<ovxcPreparedImpulse<T>>& prepared) override;

    // Conditions interleaved impulse samples (split into two channels, trimmed, resampled from
    // fileRate to targetRate, normalised, flushed) and partitions them into `into`, transforming
    // with `fft`. frames: in the file's frames, out the conditioned length. Loading thread; allocates.
    void prepareImpulse(const T* samples, std::int32_t& frames, std::int32_t channels, float fileRate,
                        float targetRate, ovxcPreparedImpulse<T>& into, FFTReal<T>& fft) const;
    // Cuts the two conditioned channels into B-sample partitions, scales them by
    // 22050 / targetRate / N and stores their spectra in `into`, with an emptied history.
    void partitionImpulse(const T* channel0, const T* channel1, std::int32_t length, float targetRate,
                          ovxcPreparedImpulse<T>& into, FFTReal<T>& fft) const;

    // ---- state; public for owners' inspection and the tests, written only by the convolver ----
    IRSettings m_irSettings;                        // the record of the impulse in use
    ovxQuickDoubleHalf<T, tQUALITYMODE> m_halfRate;
    ovxcSampleBuffer<T> m_partitionWindow;          // N entries: 1 below B, 0 from B on
    ovxcSampleBuffer<T> m_fftBuffer;                // N: zero-padded block, then the spectral sum
    ovxcGenfilter<T, tQUALITYMODE> m_lowFilter;     // first-order section on the wet signal
    ovxcGenfilter<T, tQUALITYMODE> m_midFilter;     // biquad on the wet signal
    ovxcGenfilter<T, tQUALITYMODE> m_highFilter;    // first-order section on the wet signal
    FFTReal<T>* m_pFFT = nullptr;                   // owned
    ovxFifo<T> m_inputFifo[2];
    ovxcSampleBuffer<T> m_ifftOut[2];               // N: one block's inverse transform
    ovxFifo<T> m_outputFifo[2];                     // overlap-add output, primed with 3B zeros
    ovxcSampleBuffer<T> m_irStore[2];               // P x N: the impulse partitions' spectra
    ovxcSampleBuffer<T> m_historyStore[2];          // P x N: the last P input blocks' spectra
    std::vector<T*> m_irSpectra[2];                 // slice k of m_irStore: partition k
    std::vector<T*> m_history[2];                   // the delay line's slices, in store order
    std::int32_t m_iHistoryFront[2] = {0, 0};       // index in m_history of the newest spectrum
    std::int32_t m_iChannels = 0;                   // channel count the FIFOs are set up for
    ovxcSampleBuffer<T> m_dry[2];                   // processBuffers' copy of the dry input
    std::int32_t m_iReservedFrames = 0;             // block length reserveBlock has covered

protected:
    void processSampleBlock(std::int32_t c, std::int32_t channels) override;

private:
    // processBuffers over at most the reserved length: the dry copy, the convolution and the mix.
    void processPiece(T** buffers, std::int32_t frames, std::int32_t channels);
    void processChannelBlock(T* block, std::int32_t count, std::int32_t channel, std::int32_t channels);
    void updateChannelCount(std::int32_t channels);
    void pushInputSpectrum(const T* block, std::int32_t channel) noexcept;
    void accumulateSpectra(T* out, std::int32_t channel) noexcept;
    void setShapingGain(ovxcGenfilter<T, tQUALITYMODE>& filter, float gainDb) noexcept;
    void designShapingFilters(const IRSettings& record, float rate);
    void clearShapingHistory() noexcept;
};

#define OVX_FFT_CONVOLVER_INSTANCES(X, T, n)                                                            \
    X(T, n, 7, 128) X(T, n, 8, 256) X(T, n, 9, 512) X(T, n, 10, 1024) X(T, n, 11, 2048) X(T, n, 12, 4096) \
        X(T, n, 13, 8192) X(T, n, 14, 16384)
#define OVX_FFT_CONVOLVER_EXTERN(T, n, o, s) extern template class ovxcFFTConvolver<T, n, o, s>;
OVX_FFT_CONVOLVER_INSTANCES(OVX_FFT_CONVOLVER_EXTERN, float, 0)
OVX_FFT_CONVOLVER_INSTANCES(OVX_FFT_CONVOLVER_EXTERN, double, 1)
#undef OVX_FFT_CONVOLVER_EXTERN
