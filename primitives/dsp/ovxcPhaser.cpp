/*
 * Turns phaser settings into the values and two lookup tables, spanning one sweep period, that the
 * stage works from. setup fixes the sample rate first, because the sweep bounds, phase step and
 * pre-delay are computed from it, then applies the stored settings and builds the tables once at
 * the end. Later changes to the sweep reach the tables through the setters' rebuild flag or
 * through swapTables, which takes over tables built in another object.
 */
#include "ovxcPhaser.h"

#include "ovxcFilterHistory.h"
#include "ovxcFilterLimits.h"

#include <cstring>

namespace {

using ovxCrackers::fixFloat;

// Sweep bounds as fractions of half the sample rate: strictly inside (0, 1), so that every
// coefficient (1 - c) / (1 + c) lies strictly inside (0, 1) and every stage stays stable.
constexpr float kLowestBound = 1e-5f;
constexpr float kHighestBound = 0.9999f;
// Limits the negative side in setFeedback; the positive side is held there by the knob limit of
// 9.5, so the two have to change together.
constexpr float kMaxFeedback = 0.95f;

} // namespace

ovxcPhaserRecord::ovxcPhaserRecord()
    : lowFrequency(100), highFrequency(1000), rate(1), feedback(1), mix(1), stereoOffset(0.5f),
      linearSweep(2006), shape(0), preDelayMs(0), colourFilter(), reserved{}
{
    colourFilter.frequency = 500;
    colourFilter.gainDb = 0;
    colourFilter.q = 0.35f;
    colourFilter.levelDb = 0;
    colourFilter.type = OVX_FILTER_HIGH_SHELF;
}

// The rate of -1 marks an object not yet set up: setDelayMs then holds no delay lines instead of
// sizing them from it.
template <typename tFLOAT, int tQUALITYMODE>
ovxcPhaser<tFLOAT, tQUALITYMODE>::ovxcPhaser()
    : m_sampleRate(-1), m_delayLineRate(0), m_record(), m_increment(0), m_phase{0, 0}, m_stages{},
      m_low(tFLOAT(kLowestBound)), m_high(tFLOAT(kLowestBound)), m_feedback(0), m_feedbackMemory{}, m_wet(0),
      m_dry(1), m_buildingCurve(false), m_shape(0), m_linearSweep(true), m_colourFilter(1, 44100),
      m_lastChannelCount(0)
{
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setup(tFLOAT sampleRate, const ovxcPhaserRecord& record, tFLOAT hostRate)
{
    // Zero, a negative rate and NaN all fail this test and give 44100.
    m_sampleRate = sampleRate > 0 ? sampleRate : tFLOAT(44100);
    // The loop closes over the whole host samples nearest to 1/44100 s (one at 44.1 and 48 kHz,
    // four at 192 kHz), as many of this stage's samples as they last: closing it at each sample of
    // a faster host would move the resonances the feedback gives up the spectrum.
    const double host = static_cast<double>(hostRate > 0 ? hostRate : m_sampleRate);
    // At a 192 kHz host the loop spans four host samples, so the second argument is 192000 / 4 =
    // 48000.
    m_feedbackMemory.setup(static_cast<double>(m_sampleRate), host / ovxcHostSamplesPer44k1Sample(host));
    m_phase[0] = m_phase[1] = 0;
    for (auto& sweep : m_sweep)
        sweep.setup(static_cast<double>(m_sampleRate));
    std::memcpy(&m_record, &record, sizeof(m_record));
    // A NaN pre-delay reads as 0.5 ms, as every stored float that is not a number.
    setDelayMs(fixFloat(m_record.preDelayMs));
    // The sweep setters are told not to rebuild, so the tables are computed once below, after all
    // four sweep settings are in place.
    setLowFrequency(m_record.lowFrequency, false);
    setHighFrequency(m_record.highFrequency, false);
    setStereoOffset(m_record.stereoOffset);
    setLinearSweep(ovxcRecordSwitch::isOn(m_record.linearSweep), false);
    m_shape = m_record.shape;
    setRate(m_record.rate);
    const ovxcFilterRecord colour = ovxLimitFilterRecord(m_record.colourFilter);
    // Another type (a module preset loaded or reset while playing) starts from silence.
    ovxcRedesign(m_colourFilter, [&](auto& f) { f.setFromRecord(m_sampleRate, &colour); });
    setFeedback(m_record.feedback);
    setMix(m_record.mix);
    rebuildTables();
}

// Allocates when a line is missing or the sample rate has changed, and frees both lines for zero,
// negative or NaN input. A new delay at the same rate keeps the lines and what they hold.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setDelayMs(float ms)
{
    if (!(ms > 0.0f) || m_sampleRate <= 0)
    {
        m_delayLines[0].reset();
        m_delayLines[1].reset();
        return;
    }
    // One second of samples.
    const int length = static_cast<int>(m_sampleRate);
    for (auto& line : m_delayLines)
        if (!line || m_delayLineRate != m_sampleRate)
            line = std::make_unique<ovxcDelayline<tFLOAT, tQUALITYMODE>>(length);
    // Recorded only after the loop, so that both lines are compared with the old rate; set inside
    // it, the second line would keep its old length.
    m_delayLineRate = m_sampleRate;
    const float limited = ms < kMaxPreDelayMs ? ms : kMaxPreDelayMs;
    int d = static_cast<int>(tFLOAT(limited) * m_sampleRate / tFLOAT(1000));
    if (d < 0)
        d = 0;
    for (auto& line : m_delayLines)
        line->setDelay(d);
}

// Converts hertz to a fraction of half the sample rate: 1000 Hz at 48 kHz gives 1000 / 24000 =
// 0.0417, and 30 kHz gives 1.25, cut to 0.9999.
template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcPhaser<tFLOAT, tQUALITYMODE>::bound(float hz) const noexcept
{
    tFLOAT b = tFLOAT(fixFloat(hz)) / (m_sampleRate * tFLOAT(0.5f));
    if (!(b >= tFLOAT(kLowestBound)))
        b = tFLOAT(kLowestBound);
    if (b > tFLOAT(kHighestBound))
        b = tFLOAT(kHighestBound);
    return b;
}

// Nothing orders the two bounds: with low above high the sweep simply runs the other way.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setLowFrequency(float hz, bool rebuild)
{
    m_low = bound(hz);
    if (rebuild)
        rebuildTables();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setHighFrequency(float hz, bool rebuild)
{
    m_high = bound(hz);
    if (rebuild)
        rebuildTables();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setLinearSweep(bool linear, bool rebuild)
{
    m_linearSweep = linear;
    if (rebuild)
        rebuildTables();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setShape(int shape, bool rebuild)
{
    m_shape = shape;
    if (rebuild)
        rebuildTables();
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setFilterGainDb(float db)
{
    m_colourFilter.setGainDb(tFLOAT(db < ovxMaxStoredFilterDb ? db : ovxMaxStoredFilterDb));
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setRate(float hz)
{
    tFLOAT rate = tFLOAT(fixFloat(hz));
    const tFLOAT nyquist = m_sampleRate * tFLOAT(0.5f);
    if (rate < 0)
        rate = 0;
    if (rate > nyquist)
        rate = nyquist;
    // Phase step per sample; with the rate held to half the sample rate it never exceeds half a
    // period.
    m_increment = rate / m_sampleRate * kPeriod;
}

// Knob 1 gives 0.1, 10 is cut to 9.5 and gives 0.95, and -20 gives -2, raised to -0.95.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setFeedback(float knob)
{
    float value = fixFloat(knob);
    value = value < 9.5f ? value : 9.5f;
    tFLOAT factor = tFLOAT(value) * tFLOAT(0.1f);
    if (factor < tFLOAT(-kMaxFeedback))
        factor = tFLOAT(-kMaxFeedback);  // a loop gain of 1 or more would never decay
    m_feedback = factor;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setMix(float knob)
{
    // The wet share is a share: within 0 .. 1 (knob 0 .. 10) whatever a record holds.
    const float value = fixFloat(knob);
    m_wet = tFLOAT(value > 10.0f ? 10.0f : (value < 0.0f ? 0.0f : value)) * tFLOAT(0.1f);
    m_dry = tFLOAT(1) - m_wet;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setStereoOffset(float knob)
{
    m_record.stereoOffset = fixFloat(knob);
    // Channel 1 is placed relative to channel 0's current phase, so channel 0 sweeps on without a
    // jump.
    m_phase[1] = wrap(m_phase[0] - stereoOffsetRadians());
}

// The function both tables sample; m_buildingCurve chooses between the coefficient curve and the
// half-sine window.
template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcPhaser<tFLOAT, tQUALITYMODE>::transfer(tFLOAT x)
{
    if (!m_buildingCurve)
        return std::sin(x / tFLOAT(2));
    // A shape other than 0 or 1 leaves this at zero, which holds the sweep at the low bound.
    tFLOAT b = 0;
    if (m_shape == 0)
        b = (std::sin(x) + tFLOAT(1)) / tFLOAT(2);
    else if (m_shape == 1)
        b = x / kPeriod;
    // Squaring keeps the ends 0 and 1 but pulls the middle towards the low bound, 0.5 becoming
    // 0.25.
    if (!m_linearSweep)
        b = b * b;
    // With b within 0 to 1, c stays between the two bounds. For 100 to 1000 Hz at 48 kHz, b = 0.5
    // gives c = 0.0229 and a coefficient of about 0.955.
    const tFLOAT c = m_low + (m_high - m_low) * b;
    return (tFLOAT(1) - c) / (tFLOAT(1) + c);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::rebuildTables()
{
    // The flag has to be set before the first build and dropped before the second, or both tables
    // would hold the same curve.
    m_buildingCurve = true;
    m_coefficients.build(0, kPeriod, *this, false, 0);
    m_buildingCurve = false;
    m_window.build(0, kPeriod, *this, false, 0);
}

// Replaces the values only; the caller must bring the tables that were built from them.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::setSweep(const Sweep& s) noexcept
{
    m_sampleRate = s.sampleRate;
    m_low = s.low;
    m_high = s.high;
    m_shape = s.shape;
    m_linearSweep = s.linear;
}

// The sweep values travel with their tables, so a later rebuild in either object starts from
// matching settings. Phases, feedback and filter histories stay where they are.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcPhaser<tFLOAT, tQUALITYMODE>::swapTables(ovxcPhaser& other) noexcept
{
    m_coefficients.swap(other.m_coefficients);
    m_window.swap(other.m_window);
    // Copied before setSweep overwrites it.
    const Sweep mine = sweep();
    setSweep(other.sweep());
    other.setSweep(mine);
}

// The template bodies live in this source file, so another combination of type and quality mode
// needs its own instantiation here to link.
template class ovxcPhaser<float, 0>;
template class ovxcPhaser<double, 1>;
