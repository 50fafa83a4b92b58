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
void ovxcLevelDetector<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate)
{
    m_highPass.initHighPass(sampleRate, 50, tFLOAT(0.5f));
    const int window = static_cast<int>(sampleRate / tFLOAT(10));
    for (auto& w : m_windows)
        w.setLength(window);
    m_differentiator.setup(sampleRate, 220, 8000);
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
void ovxcModDelay<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, const ovxcModDelayRecord& record)
{
    using T = tFLOAT;
    const T fs = sampleRate >= T(40) ? sampleRate : T(44100);
    m_sampleRate = fs;
    m_length = static_cast<std::int32_t>(fs / T(40));
    for (auto& ring : m_rings)
        ring.reallocate(m_length);
    m_writeIndex[0] = m_writeIndex[1] = 0;
    m_phase[0] = m_phase[1] = 0;
    std::memcpy(&m_record, &record, sizeof(m_record));
    m_levelDetector.setup(fs);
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
    static_cast<Sn_ovxcTube&>(m_colourStage).configure(static_cast<float>(fs), &tube);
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
OVX_TARGET_AVX2 void voicePositionsAvx2(const float* table, int length, float amount, const float* p, const int* w,
                                        int m, int* i, int* j, float* g, float& lastDelay) noexcept
{
    using V = WideFloats;
    using I = WideInts;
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
        const V low = reinterpret_cast<V>(_mm256_i32gather_ps(table, reinterpret_cast<__m256i>(k), 4));
        const V high = reinterpret_cast<V>(_mm256_i32gather_ps(table, reinterpret_cast<__m256i>(k1), 4));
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
        const int last = m - 1 - t;
        if (last < 8)
            lastDelay = delay[last];
    }
    // Scalar code follows: leave the wide registers clean.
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
    float phase[2] = {s.phase[0], s.phase[1]};
    int write[2] = {s.write[0], s.write[1]};
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < m; ++t)
        {
            // The phase as the LFO's read advances it; far outside its period, the scalar loop.
            phase[c] += s.increment[c];
            const float q = phase[c];
            if (!(q >= -kN && q < 2.0f * kN))
                return false;
            p[c][t] = q;
            if (q >= kN)
                phase[c] = q - kN;
            else if (q < 0)
                phase[c] = q + kN;
            w[c][t] = write[c];
            if (++write[c] >= s.length[c])
                write[c] = 0;
        }
    int i[2][kWideRun + 8], j[2][kWideRun + 8];
    float g[2][kWideRun + 8];
    for (int c = 0; c < 2; ++c)
        voicePositionsAvx2(s.table[c], s.length[c], s.amount[c], p[c], w[c], m, i[c], j[c], g[c], s.delay[c]);
    for (int t = 0; t < m; ++t)
    {
        s.ring[0][w[0][t]] = a[t];
        s.ring[1][w[1][t]] = b[t];
        const float r0 = s.ring[0][i[0][t]] * (1.0f - g[0][t]) + s.ring[0][j[0][t]] * g[0][t];
        const float r1 = s.ring[1][i[1][t]] * (1.0f - g[1][t]) + s.ring[1][j[1][t]] * g[1][t];
        delayed[t] = ovxFloatLanes{r0, r1, 0.0f, 0.0f};
    }
    for (int c = 0; c < 2; ++c)
    {
        s.phase[c] = phase[c];
        s.write[c] = write[c];
    }
    return true;
#else
    static_cast<void>(s), static_cast<void>(a), static_cast<void>(b), static_cast<void>(delayed), static_cast<void>(m);
    return false;
#endif
}
