#include "ovxcConvolver.h"

#include "ovxMessage.h"
#include "ovxResample.h"
#include "ovxTrace.h"
#include "ovxVectorUnit.h"
#include "ovxcFilterHistory.h"

#include <wx/file.h>

#include "ovxFile.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace {

const char* const kSource = "primitives/ovxConvolver/ovxcConvolver";
constexpr float kShelfFrequency = 450.0f;   // the conditioning shelf and the output filter
constexpr float kShelfQ = 0.7f;
constexpr float kDbScale = 8.656f;
// The highest rate a module can run the convolution at: a 192 kHz host in the mix-down engine
// (four times oversampled) is 768 kHz.
constexpr float kMaxTargetRate = 4.0f * 768000.0f;

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

bool usableRate(float rate, float highest) noexcept
{
    return std::isfinite(rate) && rate > 0.0f && rate <= highest;
}

} // namespace

// ---- the sum ----------------------------------------------------------------------------------------

namespace {

// One tap into tREGS registers of outputs side by side: register k adds h times the inputs from
// p + k lanes on. Always inlined, as are the helpers below, so that each caller compiles them for
// its own vector unit.
template <typename Vector, int tREGS, typename T>
[[gnu::always_inline]] inline void firTap(Vector (&a)[tREGS], T h, const T* p) noexcept
{
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
#pragma GCC unroll 8
    for (int k = 0; k < tREGS; ++k)
    {
        Vector x;
        std::memcpy(&x, p + kLanes * k, sizeof(Vector));
        a[k] += h * x;
    }
}

// The first n outputs of the registers to out.
template <typename Vector, int tREGS, typename T>
[[gnu::always_inline]] inline void firStore(const Vector (&a)[tREGS], std::int32_t n, T* out) noexcept
{
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
    T group[tREGS * kLanes];
#pragma GCC unroll 8
    for (int k = 0; k < tREGS; ++k)
        std::memcpy(group + k * kLanes, &a[k], sizeof(Vector));
    std::memcpy(out, group, sizeof(T) * static_cast<std::size_t>(n));
}

// One group of outputs: tREGS registers of tBYTES each, each output adding its taps oldest
// first; the first n of them go to out.
template <int tBYTES, int tREGS, typename T>
[[gnu::always_inline]] inline void firGroup(const T* reversed, const T* p, std::int32_t taps, std::int32_t n,
                                            T* out) noexcept
{
    typedef T Vector __attribute__((vector_size(tBYTES)));
    Vector a[tREGS];
#pragma GCC unroll 8
    for (int k = 0; k < tREGS; ++k)
        a[k] = Vector{};
    for (std::int32_t j = 0; j < taps; ++j)
        firTap(a, reversed[j], p + j);
    firStore(a, n, out);
}

// Four registers of tBYTES each of outputs per group (32 bytes: 32 floats or 16 doubles).
template <int tBYTES, typename T>
[[gnu::always_inline]] inline void firGroups(const T* reversed, const T* line, std::int32_t taps, std::int32_t count,
                                             T* out) noexcept
{
    constexpr int kGroup = 4 * tBYTES / static_cast<int>(sizeof(T));
    static_assert(kGroup <= ovxcFirChunk::kGroup);
    for (std::int32_t i0 = 0; i0 < count; i0 += kGroup)
        firGroup<tBYTES, 4>(reversed, line + i0, taps, count - i0 < kGroup ? count - i0 : kGroup, out + i0);
}

OVX_TARGET_AVX2 void firAvx2(const float* reversed, const float* line, std::int32_t taps, std::int32_t count,
                             float* out) noexcept
{
    firGroups<32>(reversed, line, taps, count, out);
}

OVX_TARGET_AVX2 void firAvx2(const double* reversed, const double* line, std::int32_t taps, std::int32_t count,
                             double* out) noexcept
{
    firGroups<32>(reversed, line, taps, count, out);
}

// The baseline's registers hold 16 bytes: wider vectors would be split by the compiler at a cost.
template <typename T>
void firBaseline(const T* reversed, const T* line, std::int32_t taps, std::int32_t count, T* out) noexcept
{
    firGroups<16>(reversed, line, taps, count, out);
}

// t in every lane.
template <typename Vector, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline Vector firSplat(T t) noexcept
{
    if constexpr (sizeof(Vector) / sizeof(T) == 8)
        return Vector{t, t, t, t, t, t, t, t};
    else
        return Vector{t, t, t, t};
}

// a += t, the sum left in a's register. Written as the instruction itself: the compiler would
// put each sum in the product's register and copy them all back once a stretch of steps, and
// those copies take issue slots that the products need. The product is the first source, as in
// the compiler's own sum, so that where both are NaN the same one comes out.
template <typename Vector>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline void firAddInPlace(Vector& a, Vector t) noexcept
{
    if constexpr (sizeof(a[0]) == sizeof(float))
        asm("vaddps %0, %1, %0" : "+x"(a) : "x"(t));
    else
        asm("vaddpd %0, %1, %0" : "+x"(a) : "x"(t));
}

// Step o of tPAIRS pairs of registers (below): the first registers add tap o, the second ones
// tap o - kLanes, both on the inputs at `in`; tFIRST or tSECOND false leaves those registers out,
// at the start and the end of the taps.
template <int tPAIRS, typename Vector, bool tFIRST, bool tSECOND, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline void firPairStep(Vector (&a)[2 * tPAIRS], const T* reversed,
                                                               const T* in, std::int32_t o) noexcept
{
    static_assert(tPAIRS == 4 || tPAIRS == 2);
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
    Vector h0{}, h1{};
    if constexpr (tFIRST)
        h0 = firSplat<Vector>(reversed[o]);
    if constexpr (tSECOND)
        h1 = firSplat<Vector>(reversed[o - kLanes]);
#pragma GCC unroll 4
    for (int m = 0; m < tPAIRS; ++m)
    {
        Vector x;
        std::memcpy(&x, in + 2 * kLanes * m, sizeof(Vector));
        if constexpr (tFIRST && tSECOND)
            asm("" : "+x"(x));
        if constexpr (tFIRST)
            firAddInPlace(a[2 * m], h0 * x);
        if constexpr (tSECOND)
            firAddInPlace(a[2 * m + 1], h1 * x);
    }
    if constexpr (tPAIRS == 4)
        asm volatile("" : "+x"(a[0]), "+x"(a[1]), "+x"(a[2]), "+x"(a[3]), "+x"(a[4]), "+x"(a[5]), "+x"(a[6]), "+x"(a[7]));
    else
        asm volatile("" : "+x"(a[0]), "+x"(a[1]), "+x"(a[2]), "+x"(a[3]));
}

// One group of the wide body with the shifted copy (below), tPAIRS pairs of registers, its
// outputs from the one at p on (q the copy at the same place); its first n outputs go to out.
template <int tPAIRS, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX2 inline void firAlignedGroup(const T* reversed, const T* p, const T* q,
                                                                   std::int32_t taps, std::int32_t n, T* out) noexcept
{
    constexpr int kLanes = 32 / static_cast<int>(sizeof(T));
    constexpr int kRegs = 2 * tPAIRS;
    typedef T Vector __attribute__((vector_size(32)));
    Vector a[kRegs];
#pragma GCC unroll 8
    for (int k = 0; k < kRegs; ++k)
        a[k] = Vector{};
    // q[m - kLanes] = p[m]. The inputs at p + o, from the line in the first half of a line, else
    // from the copy.
    const auto at = [&](std::int32_t o) { return (o & kLanes) == 0 ? p + o : q + (o - kLanes); };
    // Steps 0 to kLanes - 1: the first registers of the pairs alone.
#pragma GCC unroll 8
    for (int o = 0; o < kLanes; ++o)
        firPairStep<tPAIRS, Vector, true, false>(a, reversed, p + o, o);
    // The second half of the first line, then whole lines.
    {
        const T* h = reversed;
        asm volatile("" : "+r"(h));
#pragma GCC unroll 8
        for (int o = kLanes; o < 2 * kLanes; ++o)
            firPairStep<tPAIRS, Vector, true, true>(a, h, q + (o - kLanes), o);
    }
    std::int32_t o = 2 * kLanes;
    for (; o + 2 * kLanes <= taps; o += 2 * kLanes)
    {
        const T* h = reversed;
        asm volatile("" : "+r"(h));
#pragma GCC unroll 8
        for (int r = 0; r < kLanes; ++r)
            firPairStep<tPAIRS, Vector, true, true>(a, h, p + o + r, o + r);
        h = reversed;
        asm volatile("" : "+r"(h));
#pragma GCC unroll 8
        for (int r = kLanes; r < 2 * kLanes; ++r)
            firPairStep<tPAIRS, Vector, true, true>(a, h, q + (o + r - kLanes), o + r);
    }
    for (; o < taps; ++o)
        firPairStep<tPAIRS, Vector, true, true>(a, reversed, at(o), o);
    // The last kLanes steps: the second registers alone.
    for (; o < taps + kLanes; ++o)
        firPairStep<tPAIRS, Vector, false, true>(a, reversed, at(o), o);
    firStore(a, n, out);
}

// The wide body with the shifted copy. Eight registers of outputs per group, taken in pairs: at
// step o the first register of pair m adds tap o and the second, one register's width of outputs
// further on, tap o - kLanes, so that both read the same inputs, those kLanes (2 m + 1) - kLanes
// + o = 2 kLanes m + o samples on. A step loads four registers of inputs and broadcasts two taps
// for its eight products and eight sums (one load per product and a broadcast per tap otherwise,
// more than the loads the processor makes in the time of its products). Each register of inputs
// is read from the line or from its copy, whichever holds it within one cache line: line and copy
// start on cache lines and a group on a multiple of them, so all four registers of a step fall in
// the same half of their lines, the line's first half for steps o with o % (2 kLanes) < kLanes,
// else the copy's. A rest of at most half a group (all of a chunk in a host block of 32 frames
// of floats) goes in a group of two pairs, in place of a whole group computing twice the outputs
// it keeps. Each output still adds its taps oldest first, one a step.
//
// Empty asm statements hold the order of the code as written, which the compiler would otherwise
// regroup register by register (every tap of a stretch broadcast at once and the sums spilled):
// one after each step ties the sums to it, one on each register of inputs keeps it loaded once
// for its two products, and one on the taps' address at each half line keeps a stretch from
// reusing the broadcasts of the one before.
template <typename T>
OVX_TARGET_AVX2 void firAvx2Aligned(const T* reversed, const T* line, const T* shifted, std::int32_t taps,
                                    std::int32_t count, T* out) noexcept
{
    constexpr int kLanes = 32 / static_cast<int>(sizeof(T));
    constexpr int kGroup = 8 * kLanes;
    static_assert(kGroup <= ovxcFirChunk::kGroup && kLanes == ovxcFirChunk::kShift<T>);
    // The pairs' start and end need a few whole lines of taps.
    if (taps < 4 * kLanes)
    {
        firGroups<32>(reversed, line, taps, count, out);
        return;
    }
    std::int32_t i0 = 0;
    for (; count - i0 > kGroup / 2; i0 += kGroup)
        firAlignedGroup<4>(reversed, line + i0, shifted + i0, taps, count - i0 < kGroup ? count - i0 : kGroup,
                           out + i0);
    if (i0 < count)
        firAlignedGroup<2>(reversed, line + i0, shifted + i0, taps, count - i0, out + i0);
}

// The 64-byte body's steps. A group holds tCHAINS chains of tLINKS registers of outputs, each
// register of a chain kLanes outputs on from the one before. At step o register k of a chain adds
// tap o - k kLanes, so that all the registers of a chain read the same inputs, o samples on from
// the chain's first output. Steps [from, to), registers tFIRST to tLAST of each chain taking part.
template <typename Vector, int tCHAINS, int tLINKS, int tFIRST, int tLAST, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX512 inline void firChainSteps(Vector (&a)[tCHAINS * tLINKS],
                                                                  const T* reversed, const T* p,
                                                                  std::int32_t from, std::int32_t to) noexcept
{
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
#pragma GCC unroll 2
    for (std::int32_t o = from; o < to; ++o)
    {
        T h[tLINKS];
#pragma GCC unroll 8
        for (int k = tFIRST; k <= tLAST; ++k)
            h[k] = reversed[o - k * kLanes];
#pragma GCC unroll 8
        for (int c = 0; c < tCHAINS; ++c)
        {
            Vector x;
            std::memcpy(&x, p + c * tLINKS * kLanes + o, sizeof(Vector));
#pragma GCC unroll 8
            for (int k = tFIRST; k <= tLAST; ++k)
                a[c * tLINKS + k] += h[k] * x;
        }
        // Ties the sums to their step, as in the 32-byte body.
#pragma GCC unroll 16
        for (int r = 0; r < tCHAINS * tLINKS; ++r)
            asm volatile("" : "+v"(a[r]));
    }
}

// The first (start) or the last tLINKS - 1 lines of a group's steps, a line of kLanes steps
// each: at the start registers 0 to s of each chain take part in line s, at the end registers
// s + 1 to the last.
template <typename Vector, int tCHAINS, int tLINKS, typename T, int... tS>
[[gnu::always_inline]] OVX_TARGET_AVX512 inline void firChainEnds(Vector (&a)[tCHAINS * tLINKS],
                                                                 const T* reversed, const T* p, std::int32_t taps,
                                                                 std::integer_sequence<int, tS...>,
                                                                 bool start) noexcept
{
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
    if (start)
        (firChainSteps<Vector, tCHAINS, tLINKS, 0, tS>(a, reversed, p, tS * kLanes, (tS + 1) * kLanes), ...);
    else
        (firChainSteps<Vector, tCHAINS, tLINKS, tS + 1, tLINKS - 1>(a, reversed, p, taps + tS * kLanes,
                                                                    taps + (tS + 1) * kLanes),
         ...);
}

// One group of the 64-byte body: tCHAINS chains of tLINKS registers (above), with at least
// tLINKS - 1 lines of taps; its first n outputs go to out. It reads up to its size less one
// samples on from its first output.
template <typename Vector, int tCHAINS, int tLINKS, typename T>
[[gnu::always_inline]] OVX_TARGET_AVX512 inline void firChainGroup(const T* reversed, const T* p, std::int32_t taps,
                                                                  std::int32_t n, T* out) noexcept
{
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
    constexpr int kRegs = tCHAINS * tLINKS;
    Vector a[kRegs];
#pragma GCC unroll 8
    for (int k = 0; k < kRegs; ++k)
        a[k] = Vector{};
    constexpr auto kEnds = std::make_integer_sequence<int, tLINKS - 1>{};
    firChainEnds<Vector, tCHAINS, tLINKS>(a, reversed, p, taps, kEnds, true);
    firChainSteps<Vector, tCHAINS, tLINKS, 0, tLINKS - 1>(a, reversed, p, (tLINKS - 1) * kLanes, taps);
    firChainEnds<Vector, tCHAINS, tLINKS>(a, reversed, p, taps, kEnds, false);
    firStore(a, n, out);
}

// The 64-byte body: groups of two chains of four registers, so that a step loads two registers
// of inputs and broadcasts four taps for its eight products. With a register of inputs for each
// product, the loads of whole registers (about one a cycle on Zen 5, against two products) held
// the products up; more registers a group than eight made it slower. Such a group goes only where
// all its outputs are wanted (one that kept half of them took longer than two groups of one
// chain); the rest of a chunk, all of it in a host block of 64 frames of floats, goes in groups
// of one chain, which reach no further than ovxcFirChunk::kGroup samples past the chunk, and a
// rest of at most half such a group in one of two registers. Impulses shorter than three lines of
// taps go in groups of four registers, an output in one register. Each output still adds its taps
// oldest first, one a step.
template <typename T>
OVX_TARGET_AVX512 void firAvx512(const T* reversed, const T* line, std::int32_t taps, std::int32_t count,
                                 T* out) noexcept
{
    constexpr int kLinks = 4;
    typedef T Vector __attribute__((vector_size(64)));
    constexpr int kLanes = static_cast<int>(sizeof(Vector) / sizeof(T));
    constexpr int kChain = kLinks * kLanes;
    static_assert(kChain <= ovxcFirChunk::kGroup);
    std::int32_t i0 = 0;
    if (taps >= (kLinks - 1) * kLanes)
    {
        for (; count - i0 >= 2 * kChain; i0 += 2 * kChain)
            firChainGroup<Vector, 2, kLinks>(reversed, line + i0, taps, 2 * kChain, out + i0);
        for (; count - i0 > kChain / 2; i0 += kChain)
            firChainGroup<Vector, 1, kLinks>(reversed, line + i0, taps, count - i0 < kChain ? count - i0 : kChain,
                                             out + i0);
        if (i0 < count)
        {
            firChainGroup<Vector, 1, kLinks / 2>(reversed, line + i0, taps, count - i0, out + i0);
            i0 = count;
        }
    }
    if (i0 < count)
        firGroups<64>(reversed, line + i0, taps, count - i0, out + i0);
}

// One body, compiled for each vector unit; the widest the processor offers is taken.
template <typename T>
void firChosen(const T* reversed, const T* line, std::int32_t taps, std::int32_t count, T* out) noexcept
{
    if (ovxVectorUnit::useAvx512())
        firAvx512(reversed, line, taps, count, out);
    else if (ovxVectorUnit::useAvx2())
        firAvx2(reversed, line, taps, count, out);
    else
        firBaseline(reversed, line, taps, count, out);
}

template <typename T>
void firChosenShifted(const T* reversed, const T* line, const T* shifted, std::int32_t taps, std::int32_t count,
                      T* out) noexcept
{
    if (ovxcFirChunk::readsShifted(line, shifted))
        firAvx2Aligned(reversed, line, shifted, taps, count, out);
    else
        firChosen(reversed, line, taps, count, out);
}

} // namespace

bool ovxcFirChunk::readsShifted(const void* line, const void* shifted) noexcept
{
    const auto onLine = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; };
    // A 64-byte register is a whole cache line: no copy could keep its reads within one.
    return shifted != nullptr && ovxVectorUnit::useAvx2() && !ovxVectorUnit::useAvx512() && onLine(line) &&
           onLine(shifted);
}

void ovxcFirChunk::run(const float* reversed, const float* line, const float* shifted, std::int32_t taps,
                       std::int32_t count, float* out) noexcept
{
    firChosenShifted(reversed, line, shifted, taps, count, out);
}

void ovxcFirChunk::run(const double* reversed, const double* line, const double* shifted, std::int32_t taps,
                       std::int32_t count, double* out) noexcept
{
    firChosenShifted(reversed, line, shifted, taps, count, out);
}

void ovxcFirChunk::run(const float* reversed, const float* line, std::int32_t taps, std::int32_t count,
                       float* out) noexcept
{
    firChosen(reversed, line, taps, count, out);
}

void ovxcFirChunk::run(const double* reversed, const double* line, std::int32_t taps, std::int32_t count,
                       double* out) noexcept
{
    firChosen(reversed, line, taps, count, out);
}

// ---- loading ------------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
ovxcConvolver<tFLOAT, tQUALITYMODE>::ovxcConvolver() : m_outputFilter(1, T(44100))
{
}

template <typename tFLOAT, int tQUALITYMODE>
ovxcConvolver<tFLOAT, tQUALITYMODE>::ovxcConvolver(const wxString& path, float targetRate, float trimDb)
    : m_outputFilter(1, T(44100))
{
    ovxImpulseLimits limits;
    limits.maxFrames = kMaxFileFrames;
    ovxImpulseData data;
    m_fileStatus = ovxImpulseFile::read(path, limits, data);
    if (m_fileStatus != ovxImpulseStatus::ok)
    {
        if (ovxImpulseFile::gaveNoSamples(m_fileStatus))
            trace(kSource, __LINE__, OVX_LOG_VERBOSE, "No impulse file loaded.");
        m_outcome = m_fileStatus == ovxImpulseStatus::outOfMemory ? Outcome::outOfMemory : Outcome::notRead;
        report(path, trimDb);
        return;
    }

    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Loading impulse file with %d impulses.", data.frames);
    const std::size_t count = static_cast<std::size_t>(data.frames) * static_cast<std::size_t>(data.channels);
    if constexpr (sizeof(T) == sizeof(float))
    {
        setImpulse(data.samples.get(), data.frames, data.channels, static_cast<float>(data.sampleRate), targetRate,
                   trimDb);
    }
    else
    {
        std::unique_ptr<T[]> converted;
        try
        {
            converted.reset(new T[count]);
        }
        catch (const std::bad_alloc&)
        {
            m_outcome = Outcome::outOfMemory;
            report(path, trimDb);
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            converted[i] = static_cast<T>(data.samples[i]);
        data.samples.reset();
        setImpulse(converted.get(), data.frames, data.channels, static_cast<float>(data.sampleRate), targetRate,
                   trimDb);
    }
    if (!isLoaded())
        report(path, trimDb);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcConvolver<tFLOAT, tQUALITYMODE>::report(const wxString& path, float trimDb) const
{
    const std::string name = utf8(path);
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not open file");
    trace(kSource, __LINE__, OVX_LOG_ERROR, "Cabinet impulse %s not loaded: %s", name.c_str(), describeOutcome());
    switch (m_fileStatus)
    {
    case ovxImpulseStatus::missing:
    case ovxImpulseStatus::notAFile:
    case ovxImpulseStatus::unreadable:
        // The open itself failed: tell the user why, in the words of the file layer.
        ovxPostMessage(wxOK | wxICON_ERROR, "%s", utf8(ovxFile::describeOpenError(path)).c_str());
        break;
    default:
        if (m_outcome == Outcome::notRead)
            ovxImpulseFile::reportLoadFailure(path, m_fileStatus);
        else
            ovxImpulseFile::reportLoadFailure(path, explainOutcome(trimDb));
        break;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
std::string ovxcConvolver<tFLOAT, tQUALITYMODE>::explainOutcome(float trimDb) const
{
    switch (m_outcome)
    {
    case Outcome::quiet:
    {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Fewer than two of its samples rise above the trim level of %.0f dB:\n"
                      "it is too quiet or too short for a cabinet.",
                      static_cast<double>(trimDb));
        return text;
    }
    case Outcome::badRate: return ovxImpulseFile::explain(ovxImpulseStatus::badTargetRate);
    case Outcome::notFinite: return "Its samples do not stay finite numbers as it is prepared.";
    case Outcome::outOfMemory: return ovxImpulseFile::explain(ovxImpulseStatus::outOfMemory);
    case Outcome::loaded:
    case Outcome::notRead: break;
    }
    return ovxImpulseFile::explain(m_fileStatus);
}

template <typename tFLOAT, int tQUALITYMODE>
const char* ovxcConvolver<tFLOAT, tQUALITYMODE>::describeOutcome() const noexcept
{
    switch (m_outcome)
    {
    case Outcome::loaded: return "loaded";
    case Outcome::notRead: return ovxImpulseFile::describe(m_fileStatus);
    case Outcome::quiet: return "nothing rises above the trim threshold";
    case Outcome::badRate: return "a sample rate is not usable";
    case Outcome::notFinite: return "the impulse does not stay finite";
    case Outcome::outOfMemory: return "out of memory";
    }
    return "unknown";
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcConvolver<tFLOAT, tQUALITYMODE>::setImpulse(const T* samples, std::int32_t frames, std::int32_t channels,
                                                      float fileRate, float targetRate, float trimDb)
{
    for (int c = 0; c < 2; ++c)
    {
        m_pImpulse[c].reset();
        m_pHistory[c].reset();
        m_pLine[c] = m_pShifted[c] = nullptr;
    }
    m_iLength = 0;
    m_fileStatus = ovxImpulseStatus::ok;
    m_outcome = Outcome::notRead;
    if (samples == nullptr || frames <= 0 || (channels != 1 && channels != 2))
    {
        m_fileStatus = frames <= 0 || samples == nullptr ? ovxImpulseStatus::noSamples : ovxImpulseStatus::badChannels;
        return;
    }
    if (!usableRate(fileRate, static_cast<float>(ovxImpulseFile::kMaxSampleRate)) || !usableRate(targetRate, kMaxTargetRate))
    {
        m_outcome = Outcome::badRate;
        return;
    }

    try
    {
        // Conditioning pass: the same 0 dB shelf that the output filter gets, at the file's rate.
        std::unique_ptr<T[]> work[2] = {std::unique_ptr<T[]>(new T[static_cast<std::size_t>(frames)]),
                                        std::unique_ptr<T[]>(new T[static_cast<std::size_t>(frames)])};
        // A channel of huge samples is brought to full scale first: the shelf's terms would
        // overflow single precision and leave NaN in every tap.
        ovxcGenfilter<T, tQUALITYMODE> shelf(1, T(44100));
        shelf.initLowShelf(T(fileRate), T(kShelfFrequency), T(0), T(kShelfQ));
        ovxcClearHistory(m_outputFilter);
        m_outputFilter.initLowShelf(T(targetRate), T(kShelfFrequency), T(0), T(kShelfQ));
        for (int c = 0; c < channels; ++c)
        {
            for (std::int32_t i = 0; i < frames; ++i)
                work[c][i] = samples[channels * i + c];
            ovxImpulseFile::fullScaleOverloaded(work[c].get(), frames);
        }
        if (channels == 1)
        {
            for (std::int32_t i = 0; i < frames; ++i)
                work[0][i] = work[1][i] = ovxFlushTiny(shelf.processBiquad(work[0][i], 0));
        }
        else
        {
            for (std::int32_t i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c)
                    work[c][i] = ovxFlushTiny(shelf.processBiquad(work[c][i], c));
        }

        // Trim: keep from the first to the last position where either channel rises above g.
        const float g = trimDb == std::numeric_limits<float>::lowest() ? 0.0f : std::exp(trimDb / kDbScale);
        const auto loud = [&](std::int32_t i) {
            return std::fabs(static_cast<double>(work[0][i])) > g || std::fabs(static_cast<double>(work[1][i])) > g;
        };
        std::int32_t first = 0;
        while (first < frames && !loud(first))
            ++first;
        std::int32_t last = frames - 1;
        while (last > first && !loud(last))
            --last;
        if (!(first < last))
        {
            m_outcome = Outcome::quiet;
            return;
        }
        std::int32_t kept = last - first + 1;
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Triming impulse file to %d samples", kept);

        // A low-rate file played at a high rate could grow without bound: cut its tail so that the
        // resampled impulse holds at most kMaxTaps taps.
        if (ovxImpulseFile::resampledFrames(kept, fileRate, targetRate) > kMaxTaps)
        {
            const std::int32_t fits = ovxImpulseFile::framesWithin(kMaxTaps, fileRate, targetRate);
            trace(kSource, __LINE__, OVX_LOG_WARNING, "Impulse cut to %d samples to stay within %d taps", fits, kMaxTaps);
            kept = fits;
        }

        // Resample each channel to the rate the module runs at.
        ovxResample<T, tQUALITYMODE> resampler(fileRate, targetRate);
        std::unique_ptr<T[]> channel[2];
        std::int32_t length = 0;
        for (int c = 0; c < 2; ++c)
        {
            T* trimmed = new T[static_cast<std::size_t>(kept)];
            std::memcpy(trimmed, work[c].get() + first, sizeof(T) * static_cast<std::size_t>(kept));
            work[c].reset();
            std::int32_t out = 0;
            channel[c].reset(resampler.resampleArray(trimmed, kept, &out));
            length = out;
        }
        if (length <= 0)
        {
            m_outcome = Outcome::quiet;
            return;
        }

        // Normalise each channel: divide by the larger of the positive sum and the negative sum.
        for (int c = 0; c < 2; ++c)
        {
            T sum = 0, magnitude = 0;
            for (std::int32_t i = 0; i < length; ++i)
            {
                sum += channel[c][i];
                magnitude += std::fabs(channel[c][i]);
            }
            const T norm = (magnitude + std::fabs(sum)) / T(2);
            if (norm != T(0))
            {
                const T scale = T(1) / norm;
                for (std::int32_t i = 0; i < length; ++i)
                    channel[c][i] *= scale;
            }
        }

        // Whatever the file held, a tap that is not finite would play NaN for ever: refuse it.
        for (int c = 0; c < 2; ++c)
            for (std::int32_t i = 0; i < length; ++i)
                if (!std::isfinite(channel[c][i]))
                {
                    m_outcome = Outcome::notFinite;
                    return;
                }

        // Store time-reversed beside zeroed histories; only now does the convolver change.
        std::unique_ptr<T[]> impulse[2], history[2];
        for (int c = 0; c < 2; ++c)
        {
            impulse[c].reset(new T[static_cast<std::size_t>(length)]);
            history[c].reset(new T[storageSize(length)]());
            for (std::int32_t k = 0; k < length; ++k)
                impulse[c][k] = ovxFlushTiny(channel[c][length - 1 - k]);
        }
        for (int c = 0; c < 2; ++c)
        {
            m_pImpulse[c] = std::move(impulse[c]);
            m_pHistory[c] = std::move(history[c]);
            void* start = m_pHistory[c].get();
            std::size_t room = sizeof(T) * storageSize(length);
            m_pLine[c] = static_cast<T*>(std::align(64, sizeof(T) * 2 * rowSize(length), start, room));
            m_pShifted[c] = m_pLine[c] + rowSize(length);
        }
        m_iLength = length;
        m_outcome = Outcome::loaded;
    }
    catch (const std::bad_alloc&)
    {
        for (int c = 0; c < 2; ++c)
        {
            m_pImpulse[c].reset();
            m_pHistory[c].reset();
            m_pLine[c] = m_pShifted[c] = nullptr;
        }
        m_iLength = 0;
        m_outcome = Outcome::outOfMemory;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcConvolver<tFLOAT, tQUALITYMODE>::clearHistory() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        if (m_pHistory[c])
            std::memset(m_pHistory[c].get(), 0, sizeof(T) * storageSize(m_iLength));
    }
    ovxcClearHistory(m_outputFilter);
}

template <typename tFLOAT, int tQUALITYMODE>
std::unique_ptr<tFLOAT[]> ovxcConvolver<tFLOAT, tQUALITYMODE>::impulseCopy(int channel) const
{
    std::unique_ptr<T[]> copy(new T[static_cast<std::size_t>(m_iLength > 0 ? m_iLength : 1)]);
    for (std::int32_t k = 0; k < m_iLength; ++k)
        copy[k] = m_pImpulse[channel][m_iLength - 1 - k];
    return copy;
}

template class ovxcConvolver<float, 0>;
template class ovxcConvolver<double, 1>;
