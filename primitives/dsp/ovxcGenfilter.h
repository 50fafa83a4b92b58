#pragma once
// The one parameterised filter of the system: each object holds one parameter set and designs, from
// it, both a biquad and a first-order section; its owner runs whichever it needs per sample.
//
// Threads: a filter belongs to one owner, which keeps parameter changes and the per-sample steps
// apart. Nothing here allocates or locks; the design (trig, pow, exp) runs only on a parameter change.

#include "ovxCrackers.h"

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

struct ovxcFilterRecord;

// Filter types (0 means "off" in a filter record; any other value is not a design).
enum ovxGenfilterType : std::int32_t
{
    OVX_FILTER_OFF = 0,
    OVX_FILTER_EQUALIZER = 1,         // peaking biquad, first-order pass-through
    OVX_FILTER_LOW_SHELF = 2,         // shelf edge at the frequency
    OVX_FILTER_HIGH_SHELF = 3,
    OVX_FILTER_LOW_PASS = 4,
    OVX_FILTER_HIGH_PASS = 5,
    OVX_FILTER_NOTCH = 6,
    OVX_FILTER_BAND_PASS = 7,         // 0 dB at the centre
    OVX_FILTER_LOW_SHELF_CENTRED = 8, // first-order transition centred on the frequency
    OVX_FILTER_HIGH_SHELF_CENTRED = 9,
    OVX_FILTER_LOW_SHELF_LP = 10,     // low pass mixed with its input by shelfGain
    OVX_FILTER_HIGH_SHELF_HP = 11,    // high pass mixed with its input by shelfGain
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxcGenfilter
{
public:
    // Any thread; no allocation. Defaults by type: 600 Hz (1), 160 Hz (2, 8), 12 kHz (3, 9), else 1 kHz.
    ovxcGenfilter(int type, tFLOAT sampleRate);
    // An equaliser at 600 Hz, 44100 Hz: flat. The element constructor of filter arrays.
    ovxcGenfilter();
    virtual ~ovxcGenfilter() = default;

    ovxcGenfilter(const ovxcGenfilter&) = default;
    ovxcGenfilter& operator=(const ovxcGenfilter&) = default;

    // Name under which panels show a type: "Equalizer", "Low shelf", ... or "Error".
    static const char* typeName(int type) noexcept;

    // Setters: owner's thread, no allocation. Each redesigns only when the value changed; an equal
    // or NaN value leaves everything untouched (a NaN dB level in setLevelDb means level 0).
    void setType(int newType);
    void setFrequency(tFLOAT newFrequency) { storeAndDesign(frequency, newFrequency); }
    void setGainDb(tFLOAT newGainDb) { storeAndDesign(gainDb, newGainDb); }
    void setQ(tFLOAT newQ);  // also sets the shelf slope
    void setLevel(tFLOAT newLevel) { storeAndDesign(level, newLevel); }
    // The dB value is narrowed to float and converted first; NaN or silence gives level 0.
    void setLevelDb(tFLOAT newLevelDb) { storeAndDesign(level, tFLOAT(ovxDbToLinear(float(newLevelDb)))); }
    void setSampleRate(tFLOAT newSampleRate) { storeAndDesign(sampleRate, newSampleRate); }

    // Transparent 0 dB low shelf at 1000 Hz, 44100 Hz; level 0 when mute. No change test.
    void setDefaults(bool mute);

    // Forgets the samples both channel slots have seen; the design stays. Owner's configuration.
    void clearHistory() noexcept
    {
        for (int c = 0; c < 2; ++c)
            x1[c] = x2[c] = y1[c] = y2[c] = tFLOAT(0);
    }

    // Complete re-parametrisation for one type each, then one design. Level becomes 1; the history
    // is kept. Owner's thread, no allocation.
    void initEqualizer(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q) { initCommon(OVX_FILTER_EQUALIZER, fs, f, g, Q); }
    void initLowShelf(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q) { initCommon(OVX_FILTER_LOW_SHELF, fs, f, g, Q); }
    void initHighShelf(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q) { initCommon(OVX_FILTER_HIGH_SHELF, fs, f, g, Q); }
    void initLowPass(tFLOAT fs, tFLOAT f, tFLOAT Q) { initCommon(OVX_FILTER_LOW_PASS, fs, f, 0, Q); }
    void initHighPass(tFLOAT fs, tFLOAT f, tFLOAT Q) { initCommon(OVX_FILTER_HIGH_PASS, fs, f, 0, Q); }
    void initBandPass(tFLOAT fs, tFLOAT f, tFLOAT Q) { initCommon(OVX_FILTER_BAND_PASS, fs, f, 0, Q); }
    void initLowShelfCentred(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q)
    {
        initCommon(OVX_FILTER_LOW_SHELF_CENTRED, fs, f, g, Q);
    }
    void initHighShelfCentred(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q)
    {
        initCommon(OVX_FILTER_HIGH_SHELF_CENTRED, fs, f, g, Q);
    }
    void initLowShelfFromLowPass(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q)
    {
        initCommon(OVX_FILTER_LOW_SHELF_LP, fs, f, g, Q);
    }
    void initHighShelfFromHighPass(tFLOAT fs, tFLOAT f, tFLOAT g, tFLOAT Q)
    {
        initCommon(OVX_FILTER_HIGH_SHELF_HP, fs, f, g, Q);
    }
    // Low pass at three eighths of the sample rate, Q 0.7: always below the 0.49 ceiling.
    void initLowPassAtThreeEighths(tFLOAT fs)
    {
        initCommon(OVX_FILTER_LOW_PASS, fs, tFLOAT(0.5f) * fs * tFLOAT(0.75f), 0, tFLOAT(0.7f));
    }

    // Configures the filter from a stored record (sanitised numbers, dB level), one design, no
    // change test, history kept. A type-0 record gives the transparent default. Owner's thread.
    void setFromRecord(tFLOAT sampleRate, const ovxcFilterRecord* record);

    // Turns the parameter set into coefficients; every setter and initialiser ends here.
    void design();

    // Per-sample steps, audio thread; channel is 0 or 1.
    tFLOAT processBiquad(tFLOAT x, int channel) noexcept
    {
        return biquadStep(nb0, nb1, nb2, na1, na2, x, x1[channel], x2[channel], y1[channel], y2[channel]);
    }

    tFLOAT processFirstOrder(tFLOAT x, int channel) noexcept
    {
        return firstOrderStep(gain0, gain1, pole, x, x1[channel], y1[channel]);
    }

    // A channel's biquad or first-order section copied into locals, for sample loops that run
    // several filters side by side with every history in registers: step() is the single step
    // above on the copy; put() writes the history back. Audio thread. The same sections on lanes
    // (U = ovxFloatLanes or ovxDoubleLanes, one independent section a lane) step every lane as
    // the scalar section would; withFields hands f each number of a section with the same number
    // of the others, in order.
    template <typename U>
    struct BiquadLocalOf
    {
        U c0, c1, c2, c3, c4, h1, h2, o1, o2;
        U step(U x) noexcept { return biquadStep(c0, c1, c2, c3, c4, x, h1, h2, o1, o2); }
        template <typename W>
        using Rebind = BiquadLocalOf<W>;
        template <typename A, typename F, typename... B>
        static void withFields(A& a, F&& f, B&... b) noexcept
        {
            f(a.c0, b.c0...), f(a.c1, b.c1...), f(a.c2, b.c2...), f(a.c3, b.c3...), f(a.c4, b.c4...);
            f(a.h1, b.h1...), f(a.h2, b.h2...), f(a.o1, b.o1...), f(a.o2, b.o2...);
        }
    };
    template <typename U>
    struct FirstOrderLocalOf
    {
        U g0, g1, p, h1, o1;
        U step(U x) noexcept { return firstOrderStep(g0, g1, p, x, h1, o1); }
        template <typename W>
        using Rebind = FirstOrderLocalOf<W>;
        template <typename A, typename F, typename... B>
        static void withFields(A& a, F&& f, B&... b) noexcept
        {
            f(a.g0, b.g0...), f(a.g1, b.g1...), f(a.p, b.p...), f(a.h1, b.h1...), f(a.o1, b.o1...);
        }
    };
    using BiquadLocal = BiquadLocalOf<tFLOAT>;
    using FirstOrderLocal = FirstOrderLocalOf<tFLOAT>;
    BiquadLocal biquadLocal(int channel) const noexcept
    {
        return {nb0, nb1, nb2, na1, na2, x1[channel], x2[channel], y1[channel], y2[channel]};
    }
    FirstOrderLocal firstOrderLocal(int channel) const noexcept
    {
        return {gain0, gain1, pole, x1[channel], y1[channel]};
    }
    void put(const BiquadLocal& local, int channel) noexcept
    {
        x1[channel] = local.h1;
        x2[channel] = local.h2;
        y1[channel] = local.o1;
        y2[channel] = local.o2;
    }
    void put(const FirstOrderLocal& local, int channel) noexcept
    {
        x1[channel] = local.h1;
        y1[channel] = local.o1;
    }

    // The single steps over `n` samples in place, each sample converted to tFLOAT on the way in
    // and back to V on the way out (V may be narrower than tFLOAT); the results are those of n
    // single steps. Audio thread.
    template <typename V>
    void processBiquadRun(V* samples, int n, int channel) noexcept
    {
        BiquadLocal local = biquadLocal(channel);
        for (int i = 0; i < n; ++i)
            samples[i] = static_cast<V>(local.step(static_cast<tFLOAT>(samples[i])));
        put(local, channel);
    }

    template <typename V>
    void processFirstOrderRun(V* samples, int n, int channel) noexcept
    {
        FirstOrderLocal local = firstOrderLocal(channel);
        for (int i = 0; i < n; ++i)
            samples[i] = static_cast<V>(local.step(static_cast<tFLOAT>(samples[i])));
        put(local, channel);
    }

    // The normalised biquad as five numbers {b0, b1, b2, a1, a2}, for owners that design a filter's
    // settings in advance into a table. Any thread.
    void copyBiquad(tFLOAT (&coefficients)[5]) const noexcept
    {
        coefficients[0] = nb0;
        coefficients[1] = nb1;
        coefficients[2] = nb2;
        coefficients[3] = na1;
        coefficients[4] = na2;
    }

    // One biquad step on given coefficients {b0, b1, b2, a1, a2} (from copyBiquad) with this
    // filter's history of the channel slot, flushed like processBiquad. Audio thread.
    tFLOAT processBiquadWith(const tFLOAT (&c)[5], tFLOAT x, int channel) noexcept
    {
        return biquadStep<tFLOAT>(c[0], c[1], c[2], c[3], c[4], x, x1[channel], x2[channel], y1[channel],
                                  y2[channel]);
    }

    // Types 10 and 11: the first-order pass mixed with its input so the stop band sits at shelfGain.
    tFLOAT processFirstOrderShelf(tFLOAT x, int channel) noexcept
    {
        const tFLOAT y = processFirstOrder(x, channel);
        return y + (x - y) * shelfGain;
    }

    // Parameters, coefficients and history are public: module sample loops inline the steps above.
    bool coefficientsValid;  // false after a design of an unknown type
    bool designedOnce;
    tFLOAT b0, b1, b2, a0, a1, a2;  // raw biquad, before normalisation
    tFLOAT sampleRate;
    tFLOAT frequency;  // written back clamped to 0.001 Hz .. 0.49 x sampleRate
    tFLOAT q;          // written back floored at 0.05
    tFLOAT slope;      // shelf slope; written back clamped to 0.5..1.9 for shelf types
    tFLOAT gainDb;
    tFLOAT level;      // linear output level
    tFLOAT shelfGain;  // types 10 and 11 only
    tFLOAT w0, sinW0, cosW0, alpha, amplitude, beta;
    std::int32_t type;
    tFLOAT pole, gain0, gain1;        // first-order section: y = gain0 x + gain1 x1 + pole y1
    tFLOAT nb0, nb1, nb2, na1, na2;   // normalised biquad run per sample

    // Audio thread: history of channels 0 and 1, shared by the biquad and the first-order section.
    tFLOAT y2[2], y1[2], x2[2], x1[2];

private:
    // One biquad step {b0, b1, b2, a1, a2} on a history, the sum taken left to right, the result
    // flushed; and one first-order step y = g0 x + g1 x1 + p y1: the one body of every step above.
    template <typename U>
    static U biquadStep(U b0_, U b1_, U b2_, U a1_, U a2_, U x, U& h1, U& h2, U& o1, U& o2) noexcept
    {
        U y = b0_ * x + b1_ * h1 + b2_ * h2 - a1_ * o1 - a2_ * o2;
        y = ovxFlushTinyInChain(y);
        h2 = h1;
        h1 = x;
        o2 = o1;
        o1 = y;
        return y;
    }
    template <typename U>
    static U firstOrderStep(U g0, U g1, U p, U x, U& h1, U& o1) noexcept
    {
        U y = g0 * x + g1 * h1 + p * o1;
        y = ovxFlushTinyInChain(y);
        o1 = y;
        h1 = x;
        return y;
    }

    void storeAndDesign(tFLOAT& field, tFLOAT newValue);
    void initCommon(int newType, tFLOAT newSampleRate, tFLOAT newFrequency, tFLOAT newGainDb, tFLOAT newQ);
    void designFirstOrder(float g);
};

// The lanes of a sample type: ovxFloatLanes or ovxDoubleLanes and how many samples they hold.
template <typename T>
struct ovxcLanes;
template <>
struct ovxcLanes<float>
{
    using type = ovxFloatLanes;
    static constexpr int kCount = 4;
};
template <>
struct ovxcLanes<double>
{
    using type = ovxDoubleLanes;
    static constexpr int kCount = 2;
};

// One element of the tone stack's array of eight: two filters and two flags owned by the tone stack
// (it writes both flags before a section is used, so they start uninitialised).
template <typename tFLOAT, int tQUALITYMODE>
struct ovxcTonestackSection
{
    ovxcGenfilter<tFLOAT, tQUALITYMODE> first;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> second;
    bool highPassActive;
    bool lowPassActive;
};
