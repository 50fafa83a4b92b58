#include "ovxcModDelay.h"

#include "ovxVectorUnit.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using ovxCrackers::fixFloat;

// The shaped LFO: a decaying half-sine, integrated, its drift removed and normalised to a peak of
// 1, so that one period is a quick dip followed by a slow return.
template <typename T>
void buildShapedTable(T (&table)[256])
{
    constexpr float step512 = static_cast<float>(6.283185307179586 / 512);
    const T w = T(0.98f);
    T weight = 1;
    for (int i = 0; i < 256; ++i)
    {
        table[i] = -std::sin(T(i) * T(step512)) * weight;
        weight *= w;
    }
    T sum = 0;
    for (T& v : table)
    {
        sum += v;
        v = sum;
    }
    const T last = table[255];
    T largest = 0;
    for (int i = 0; i < 256; ++i)
    {
        table[i] -= T(i) * last / T(256);
        const T magnitude = std::fabs(table[i]);
        if (magnitude > largest)
            largest = magnitude;
    }
    const T scale = T(1) / largest;
    for (T& v : table)
        v *= scale;
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
void ovxcLevelDetector<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, tFLOAT hostRate)
{
    m_highPass.initHighPass(sampleRate, 50, tFLOAT(0.5f));
    const int window = static_cast<int>(sampleRate / tFLOAT(10));
    for (auto& w : m_windows)
        w.setLength(window);
    // The rise spans the whole host samples nearest to 1/44100 s (one at 44.1 and 48 kHz, four at
    // 192 kHz), as many of this stage's samples as they last: a step of the peak taken within one
    // sample of a faster host would read that much steeper and hold the sweep where a 48 kHz host
    // did not.
    const double host = static_cast<double>(hostRate > 0 ? hostRate : sampleRate);
    const double hostSamplesPerSpan = ovxcHostSamplesPer44k1Sample(host);
    m_rateRatio = tFLOAT(host) / tFLOAT(44100) / tFLOAT(hostSamplesPerSpan);
    m_previousPeak.setup(static_cast<double>(sampleRate), host / hostSamplesPerSpan);
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcModDelay<tFLOAT, tQUALITYMODE>::ovxcModDelay()
    : m_length(0), m_writeIndex{0, 0}, m_phase{0, 0}, m_speed{tFLOAT(0.001f), tFLOAT(0.001f)}, m_speedFactor{1, 1},
      m_decayFactor(1), m_attackFactor(1), m_trackingOff(true), m_shaped(false), m_increment(0), m_depth(0),
      m_rate(0), m_amount(0), m_spread(0), m_channels(0), m_sampleRate(44100), m_record(), m_ready(false)
{
    buildShapedTable(m_shapedTable);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, const ovxcModDelayRecord& record, tFLOAT hostRate,
                                               const ovxcModDelay* before)
{
    using T = tFLOAT;
    const T fs = sampleRate >= T(40) ? sampleRate : T(44100);
    m_sampleRate = fs;
    m_length = static_cast<std::int32_t>(fs / T(40));
    for (auto& ring : m_rings)
        ring.reallocate(m_length);
    m_writeIndex[0] = m_writeIndex[1] = 0;
    m_phase[0] = m_phase[1] = 0;
    for (auto& sweep : m_sweep)
        sweep.setup(fs);
    std::memcpy(&m_record, &record, sizeof(m_record));
    m_levelDetector.setup(fs, hostRate);
    for (int c = 0; c < 2; ++c)
    {
        m_speed[c] = T(0.001f);
        m_speedFactor[c] = 1;
    }
    m_channels = 0;
    m_spread = 0;

    m_depth = T(fixFloat(record.depth)) * T(0.03f);
    setRate(T(fixFloat(record.rate)));
    setDecay(T(fixFloat(record.decay)));
    setLfoShape(ovxcRecordSwitch::isOn(record.shape));
    m_attackFactor = std::pow(T(0.9f), T(44100) / fs);

    m_inputLowPass.initLowPassAtThreeEighths(fs);
    m_outputLowPass.initLowPassAtThreeEighths(fs);
    m_delayDifferentiator.setup(44100, 220, 8000);
    m_blendLowPass.initLowPass(fs, 1000, T(0.5f));

    // The colouring stage: a 12AX7 with a clip limit of 10, scaled to unity gain.
    ovxcTubeRecord tube{};
    ovxcTube3<T, tQUALITYMODE>::setDefaultRecord(1, tube);
    tube.clipLimit = 10.0f;
    tube.unityGain = true;
    m_colourStage.configure(static_cast<float>(fs), &tube, before && before->m_ready ? &before->m_colourStage : nullptr);
    m_ready = true;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::fillLfoTable() noexcept
{
    if (m_shaped)
        std::memcpy(m_lfo.table, m_shapedTable, sizeof(m_shapedTable));
    else
        m_lfo.fillTable(1, 0);
}

// amount = 2 depth / (rate / 2 + 1), doubled for the shaped LFO, within 0..1 (not a number: 1).
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::updateAmount() noexcept
{
    tFLOAT amount = tFLOAT(2) * m_depth / (m_rate * tFLOAT(0.5f) + tFLOAT(1));
    if (m_shaped)
        amount += amount;
    if (!(amount <= tFLOAT(1)))
        amount = 1;
    if (amount < 0)
        amount = 0;  // a negative stored depth: no modulation rather than reading ahead of the ring
    m_amount = amount;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::setLfoShape(bool shaped)
{
    m_shaped = shaped;
    fillLfoTable();
    updateAmount();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::setDepth(tFLOAT depth)
{
    const float value = static_cast<float>(depth);
    m_depth = tFLOAT(ovxCrackers::fixFloat(value)) * tFLOAT(0.03f);
    updateAmount();
}

// A rate beyond half the sample rate (or below 0) would alias and could drive the amount's
// divisor to 0: it is held in range.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::setRate(tFLOAT rate)
{
    tFLOAT r = tFLOAT(ovxCrackers::fixFloat(static_cast<float>(rate)));
    if (!(r >= 0))
        r = 0;
    if (r > m_sampleRate * tFLOAT(0.5f))
        r = m_sampleRate * tFLOAT(0.5f);
    m_rate = r;
    m_increment = tFLOAT(256) / m_sampleRate * r;
    updateAmount();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::setDecay(tFLOAT decay)
{
    // The exponent is held so that the factor stays finite for any stored value.
    tFLOAT d = tFLOAT(ovxCrackers::fixFloat(static_cast<float>(decay)));
    const tFLOAT exponent = (tFLOAT(11) - d) * tFLOAT(0.5f) * tFLOAT(44100) / m_sampleRate;
    const tFLOAT limit = tFLOAT(1e6);
    m_decayFactor = std::pow(tFLOAT(1.0001f), exponent > limit ? limit : (exponent < -limit ? -limit : exponent));
    m_trackingOff = d < tFLOAT(0.01f);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::reset(int channels, tFLOAT spread)
{
    tFLOAT s = spread > 0 ? spread : tFLOAT(0);
    if (s > 1)
        s = 1;
    m_spread = s;
    m_channels = channels;
    m_phase[0] = 0;
    m_phase[1] = tFLOAT(256) * s * tFLOAT(0.5f);
    m_writeIndex[0] = m_writeIndex[1] = 0;
    for (auto& ring : m_rings)
        ring.clear();
    fillLfoTable();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModDelay<tFLOAT, tQUALITYMODE>::restartAtRest(tFLOAT spread)
{
    reset(m_channels, spread);
    clearSignal();
    m_delayDifferentiator.previousInput[0] = m_delayDifferentiator.previousInput[1] = 0;
}

template class ovxcLevelDetector<float, 0>;
template class ovxcLevelDetector<double, 1>;
template class ovxcModDelay<float, 0>;
template class ovxcModDelay<double, 1>;

// ---- the delayed samples of a voice pair on the wide unit ---------------------------------------

namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr int kWideRun = 256;

typedef float WideFloats __attribute__((vector_size(32)));
typedef std::int32_t WideInts __attribute__((vector_size(32)));

// For the wide kernel only, and always inlined into it.
[[gnu::always_inline]] OVX_TARGET_AVX2 inline WideFloats wideAll(float v) noexcept
{
    return WideFloats{v, v, v, v, v, v, v, v};
}
[[gnu::always_inline]] OVX_TARGET_AVX2 inline WideFloats wideSelect(WideInts mask, WideFloats yes,
                                                                   WideFloats no) noexcept
{
    const WideInts bits = (reinterpret_cast<WideInts>(yes) & mask) | (reinterpret_cast<WideInts>(no) & ~mask);
    return reinterpret_cast<WideFloats>(bits);
}
[[gnu::always_inline]] OVX_TARGET_AVX2 inline WideInts wideSelect(WideInts mask, WideInts yes, WideInts no) noexcept
{
    return (yes & mask) | (no & ~mask);
}

// One voice's LFO reads, delays and ring positions over a run, eight samples at a time: p the
// phases as the LFO's read sees them, w the write positions; i, j and g what the ring's read takes.
// straight[t / 8] says whether the eight samples from t read the ring in a row (entries i .. i + 8,
// with no wrap); writesFirst whether the run's writes may all go before its reads: every read
// lies one entry or more behind its step's write, and no later write of the run reaches it.
OVX_TARGET_AVX2 void voicePositionsAvx2(const float* table, int length, float amount, const float* p, const int* w,
                                        int m, int* i, int* j, float* g, bool* straight, bool& writesFirst,
                                        float& lastDelay) noexcept
{
    using V = WideFloats;
    using I = WideInts;
    const I ramp = I{0, 1, 2, 3, 4, 5, 6, 7};
    I behind = I{} - 1;
    const V lengthF = wideAll(float(length));
    const I lengthI = I{} + length;
    for (int t = 0; t < m; t += 8)
    {
        V phase;
        I at;
        std::memcpy(&phase, p + t, sizeof phase);
        std::memcpy(&at, w + t, sizeof at);
        // The LFO's read.
        I k = __builtin_convertvector(phase, I);
        k += reinterpret_cast<I>(phase < wideAll(0.0f));  // minus one below zero
        const V frac = phase - __builtin_convertvector(k, V);
        k &= 255;
        const I k1 = (k + 1) & 255;
        // The LFO moves on by a small part of an entry a sample, so the eight reads take lane 0's
        // entry or the one after it: three entries, each over the lanes that take it. Otherwise
        // the processor's gathers.
        V low, high;
        const I on = (k - k[0]) & 255;
        if (_mm256_movemask_ps(reinterpret_cast<__m256>((on == 0) | (on == 1))) == 0xff)
        {
            const int first = k[0];
            const V e0 = wideAll(table[first]), e1 = wideAll(table[(first + 1) & 255]);
            const V e2 = wideAll(table[(first + 2) & 255]);
            low = wideSelect(on == 0, e0, e1);
            high = wideSelect(on == 0, e1, e2);
        }
        else
        {
            low = reinterpret_cast<V>(_mm256_i32gather_ps(table, reinterpret_cast<__m256i>(k), 4));
            high = reinterpret_cast<V>(_mm256_i32gather_ps(table, reinterpret_cast<__m256i>(k1), 4));
        }
        const V lfo = low * (wideAll(1.0f) - frac) + high * frac;
        const V delay = (lfo + wideAll(1.0f)) * lengthF * wideAll(0.45f) * wideAll(amount);
        // The ring's read position.
        const V wf = __builtin_convertvector(at, V);
        V pos = wf - delay;
        pos = wideSelect(reinterpret_cast<I>(pos < wideAll(0.0f)), pos + lengthF, pos);
        pos = wideSelect(reinterpret_cast<I>(pos >= lengthF), pos - lengthF, pos);
        pos = wideSelect(reinterpret_cast<I>(pos >= wideAll(0.0f)) & reinterpret_cast<I>(pos < lengthF), pos, wf);
        I whole = __builtin_convertvector(pos, I);
        whole = wideSelect(whole >= lengthI, lengthI - 1, whole);
        const V fraction = pos - __builtin_convertvector(whole, V);
        const I next = wideSelect(whole + 1 < lengthI, whole + 1, I{});
        std::memcpy(i + t, &whole, sizeof whole);
        std::memcpy(j + t, &next, sizeof next);
        std::memcpy(g + t, &fraction, sizeof fraction);
        // In a row: reads one on at each step from lane 0's, the next entry right after the read one.
        const I row = (whole == whole[0] + ramp) & (next == whole + 1);
        straight[t / 8] = t + 8 <= m && _mm256_movemask_ps(reinterpret_cast<__m256>(row)) == 0xff;
        // How far the read entry lies behind the step's write (the next entry one less); the
        // write of step t + L - d would reach it.
        I d = at - whole;
        d = wideSelect(d < 0, d + lengthI, d);
        behind &= ((d >= 1) & (d + m <= lengthI)) | (ramp + t >= m);
        const int last = m - 1 - t;
        if (last < 8)
            lastDelay = delay[last];
    }
    writesFirst = _mm256_movemask_ps(reinterpret_cast<__m256>(behind)) == 0xff;
    // Scalar code follows: leave the wide registers clean.
    _mm256_zeroupper();
}

// Both rings written and read over the run: delayed[t] = {ring 0's read, ring 1's read, 0, 0}, each
// read as ring[i] (1 - g) + ring[j] g after the step's write. Where the writes may go first (on
// both rings), they go as one copy a ring (two across its end), and eight reads in a row on both
// rings as two loads a ring, every lane the scalar operations; otherwise write and read alternate
// sample by sample.
OVX_TARGET_AVX2 void stepRingsAvx2(float* const (&ring)[2], const int (&length)[2], const float* a, const float* b,
                                   const int (&w)[2][kWideRun + 8], const int (&i)[2][kWideRun + 8],
                                   const int (&j)[2][kWideRun + 8], const float (&g)[2][kWideRun + 8],
                                   const bool (&straight)[2][kWideRun / 8 + 1], const bool (&writesFirst)[2],
                                   ovxFloatLanes* delayed, int m) noexcept
{
    using V = WideFloats;
    const auto read = [&](int c, int k) noexcept {
        return ring[c][i[c][k]] * (1.0f - g[c][k]) + ring[c][j[c][k]] * g[c][k];
    };
    if (!writesFirst[0] || !writesFirst[1])
    {
        for (int k = 0; k < m; ++k)
        {
            ring[0][w[0][k]] = a[k];
            ring[1][w[1][k]] = b[k];
            delayed[k] = ovxFloatLanes{read(0, k), read(1, k), 0.0f, 0.0f};
        }
        _mm256_zeroupper();
        return;
    }
    const float* const in[2] = {a, b};
    for (int c = 0; c < 2; ++c)
    {
        // The ring is longer than the run (every read lies one entry or more behind its write and m
        // entries before the next lap's), so the writes cross its end at most once.
        const int first = length[c] - w[c][0] < m ? length[c] - w[c][0] : m;
        ovxCopySamples(ring[c] + w[c][0], in[c], first);
        ovxCopySamples(ring[c], in[c] + first, m - first);
    }
    for (int t = 0; t < m; t += 8)
    {
        if (straight[0][t / 8] && straight[1][t / 8])
        {
            V r[2];
            for (int c = 0; c < 2; ++c)
            {
                V low, high, fraction;
                std::memcpy(&low, ring[c] + i[c][t], sizeof low);
                std::memcpy(&high, ring[c] + i[c][t] + 1, sizeof high);
                std::memcpy(&fraction, g[c] + t, sizeof fraction);
                r[c] = low * (wideAll(1.0f) - fraction) + high * fraction;
            }
            for (int k = 0; k < 8; ++k)
                delayed[t + k] = ovxFloatLanes{r[0][k], r[1][k], 0.0f, 0.0f};
            continue;
        }
        for (int k = t; k < t + 8 && k < m; ++k)
            delayed[k] = ovxFloatLanes{read(0, k), read(1, k), 0.0f, 0.0f};
    }
    _mm256_zeroupper();
}
#endif

} // namespace

bool ovxcVoicePairDelayedWide(ovxcVoicePairState& s, const float* a, const float* b, ovxFloatLanes* delayed,
                              int m) noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    if (!ovxVectorUnit::useAvx2() || m <= 0 || m > kWideRun)
        return false;
    constexpr float kN = 256.0f;
    // Whole vectors of positions; the lanes past the run read entry 0 of the tables.
    float p[2][kWideRun + 8];
    int w[2][kWideRun + 8];
    for (int c = 0; c < 2; ++c)
        for (int t = m; t < m + 8; ++t)
            p[c][t] = 0.0f, w[c][t] = 0;
    // The two voices' phases and write positions step side by side, each in its own locals.
    float phase0 = s.phase[0], phase1 = s.phase[1];
    const float increment0 = s.increment[0], increment1 = s.increment[1];
    int write0 = s.write[0], write1 = s.write[1];
    const int length0 = s.length[0], length1 = s.length[1];
    // The phases as the LFO's read advances them. A phase within 0 .. 256 moved on by less than
    // 256 stays within -256 .. 512, the range that read wraps by one period (back into 0 .. 256),
    // so no step needs the far wrap; other phases and increments go to the scalar loop.
    const auto near = [](float phase, float increment) noexcept {
        return phase >= 0.0f && phase <= kN && increment > -kN && increment < kN;
    };
    if (!near(phase0, increment0) || !near(phase1, increment1))
        return false;
    const auto advance = [](float& phase, float increment) noexcept {
        const float q = phase + increment;
        phase = q >= kN ? q - kN : (q < 0.0f ? q + kN : q);
        return q;
    };
    for (int t = 0; t < m; ++t)
    {
        p[0][t] = advance(phase0, increment0);
        p[1][t] = advance(phase1, increment1);
        w[0][t] = write0;
        w[1][t] = write1;
        if (++write0 >= length0)
            write0 = 0;
        if (++write1 >= length1)
            write1 = 0;
    }
    int i[2][kWideRun + 8], j[2][kWideRun + 8];
    float g[2][kWideRun + 8];
    bool straight[2][kWideRun / 8 + 1], writesFirst[2];
    for (int c = 0; c < 2; ++c)
        voicePositionsAvx2(s.table[c], s.length[c], s.amount[c], p[c], w[c], m, i[c], j[c], g[c], straight[c],
                           writesFirst[c], s.delay[c]);
    stepRingsAvx2(s.ring, s.length, a, b, w, i, j, g, straight, writesFirst, delayed, m);
    s.phase[0] = phase0, s.phase[1] = phase1;
    s.write[0] = write0, s.write[1] = write1;
    return true;
#else
    static_cast<void>(s), static_cast<void>(a), static_cast<void>(b), static_cast<void>(delayed), static_cast<void>(m);
    return false;
#endif
}
