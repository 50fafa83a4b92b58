/*
 * Modulates the level of two channels with a 256-step wave table in one of two ways, chosen by
 * tubeMode. In plain mode the sample is multiplied by the shaped LFO value. In tube mode the LFO
 * shifts the bias of one tube stage, a second stage gets the bias alone, and the high-passed
 * difference of the two is the output. setup prepares both paths and has to run before process;
 * the setters then replace the table, the step per sample or the two speed factors without
 * touching the phases.
 */
#include "ovxcTremolo.h"

#include <cstring>
#include <utility>

namespace {

using ovxCrackers::fixFloat;

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
ovxcTremolo<tFLOAT, tQUALITYMODE>::ovxcTremolo()
    : sampleRate(44100), record(), outPhase{0, 0}, basePhase{0, 0}, increment(0), factorUp(tFLOAT(1.1f)),
      factorDown(tFLOAT(1.1f)), windowLow(64), windowHigh(192), lastChannelCount(0), tubeMode(false)
{
}

// Starts both channels from phase zero, so they begin in step. A rate that is zero, negative or
// NaN becomes 44100, which keeps the later division by sampleRate valid.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setup(tFLOAT newSampleRate, const ovxcTremoloRecord& newRecord)
{
    outPhase[0] = outPhase[1] = basePhase[0] = basePhase[1] = 0;
    sampleRate = newSampleRate > 0 ? newSampleRate : tFLOAT(44100);
    for (int c = 0; c < 2; ++c)
    {
        outSweep[c].setup(static_cast<double>(sampleRate));
        baseSweep[c].setup(static_cast<double>(sampleRate));
    }
    // The copy comes before the setters below, which are fed from it; the rate is already stored
    // because setSpeed divides by it.
    std::memcpy(&record, &newRecord, sizeof(record));
    lastChannelCount = 0;
    windowLow = 64;
    windowHigh = 192;
    highPass.initHighPass(sampleRate, 15, tFLOAT(0.5f));

    // Both stages from one record: a 12AX7 with a 60 Hz coupling corner, no dynamic bias, clip
    // limit 10, 1 kOhm unbypassed cathode resistor, 5 kOhm grid resistor, scaled to unity gain.
    ovxcTubeRecord tube{};
    // The defaults go in first, since the lines after this one override single fields of them.
    ovxcTube3<double, 1>::setDefaultRecord(1, tube);
    tube.couplingFrequency = 60.0f;
    tube.dynamicBiasAmount = 0.0f;
    tube.clipLimit = 10.0f;
    tube.cathodeResistor = 1.0f;
    tube.cathodeCapacitor = 25.0f;
    tube.gridResistor = 5.0f;
    tube.noCathodeCapacitor = true;
    tube.unityGain = true;
    const float rate = static_cast<float>(sampleRate);
    // Both stages need the same settings: the bias cancels in tubeSample only if they answer it
    // alike.
    static_cast<Sn_ovxcTube&>(inputStage).configure(rate, &tube);
    static_cast<Sn_ovxcTube&>(lfoStage).configure(rate, &tube);

    setSpeed(record.speed);
    setDepth(record.depth);
    setSpeedUp(record.speedUp);
    setSpeedDown(record.speedDown);
    tubeMode = ovxcRecordSwitch::isOn(record.mode);
}

// speed x 256 / rate, the speed held within half the rate (a stored 1e30 Hz must not turn the
// phase into a number that no longer moves).
template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTremolo<tFLOAT, tQUALITYMODE>::clampedIncrement(float hz) const noexcept
{
    tFLOAT speed = tFLOAT(fixFloat(hz));
    const tFLOAT nyquist = sampleRate * tFLOAT(0.5f);
    if (speed > nyquist)
        speed = nyquist;
    if (speed < -nyquist)
        speed = -nyquist;
    // In table steps per sample: 5 Hz at 44100 gives 5 x 256 / 44100, about 0.029. At the limit
    // the step is 128, half the table; a negative speed keeps its sign.
    return speed * tFLOAT(256) / sampleRate;
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setSpeed(float hz)
{
    increment = clampedIncrement(hz);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setDepth(float depth)
{
    depthTable(lfo.table, depth);
}

// Takes the depth as a fraction: 0.5 here gives the curve that setDepth gives for 5.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setDepthScale(tFLOAT scale)
{
    lfo.fillTable(1, 0);
    for (tFLOAT& v : lfo.table)
        v = tFLOAT(1) - (tFLOAT(1) - (v + tFLOAT(1)) * tFLOAT(0.5f)) * scale;
}

// Maps a wave value v from -1..1 to 1 - scale..1, so the peak stays at unity and depth only lowers
// the trough. Depth 5 gives scale 0.5: v = 1 stays 1, v = -1 becomes 0.5. The caller's buffer must
// hold 256 values.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::depthTable(tFLOAT* values, float depth) noexcept
{
    const tFLOAT scale = tFLOAT(fixFloat(depth) * 0.1f);
    ovxcZine<256, tFLOAT, tQUALITYMODE>::fillInto(values, 1, 0);
    for (int i = 0; i < 256; ++i)
        values[i] = tFLOAT(1) - (tFLOAT(1) - (values[i] + tFLOAT(1)) * tFLOAT(0.5f)) * scale;
}

// Reads a whole table's worth of values, such as depthTable writes.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setTable(const tFLOAT* values) noexcept
{
    std::memcpy(lfo.table, values, sizeof(lfo.table));
}

// A stored 0 gives 1.1, the constructor's value.
template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setSpeedUp(float v)
{
    factorUp = tFLOAT(fixFloat(v)) + tFLOAT(1.1f);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcTremolo<tFLOAT, tQUALITYMODE>::setSpeedDown(float v)
{
    factorDown = tFLOAT(fixFloat(v)) + tFLOAT(1.1f);
}

template <typename tFLOAT, int tQUALITYMODE>
template <typename tSTAGES>
tFLOAT ovxcTremolo<tFLOAT, tQUALITYMODE>::tubeSample(tFLOAT x, int channel, tSTAGES&& stages) noexcept
{
    // The LFO as a grid bias between -1.6 and -1.6 (1 + K); the bias's own share of the stage's
    // output goes again with the second stage's.
    const double gain = static_cast<double>(nextLfo(tFLOAT(1), channel));
    // An LFO value of 1 gives -1.6 and a value of 0 gives -3.2.
    const double bias = ovxFlushTiny((gain - 2.0) * static_cast<double>(1.6f));
    // With x at 0 this equals bias, so two stages in the same state cancel exactly.
    const double u = ovxFlushTiny(static_cast<double>(x) + bias);
    const auto [y1, y2] = stages(u, bias);
    // The float engine rounds each stage's output before the difference.
    const tFLOAT d = tFLOAT(y1) - tFLOAT(y2);
    return highPass.processFirstOrder(d, channel);
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTremolo<tFLOAT, tQUALITYMODE>::process(tFLOAT x, int channel) noexcept
{
    if (!tubeMode)
        return x * nextShapedLfo(channel);
    return tubeSample(x, channel, [&](double u, double bias) {
        return std::pair{inputStage.process(u, 1.0, channel), lfoStage.process(bias, 1.0, channel)};
    });
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT ovxcTremolo<tFLOAT, tQUALITYMODE>::process(tFLOAT x, int channel, TubeSet& stages) noexcept
{
    if (!tubeMode)
        return x * nextShapedLfo(channel);
    // Checked before tubeSample runs, so the fallback advances the LFO only once for this sample.
    TubeLanes* lanes = stages.lanes(channel);
    if (lanes == nullptr)
        return process(x, channel);
    return tubeSample(x, channel, [&](double u, double bias) {
        // Lane 0 carries signal plus bias and lane 1 the bias alone, the order in which tubeSample
        // subtracts them.
        const TubeLanes::Lanes y = lanes->step(TubeLanes::Lanes{u, bias}, TubeLanes::Lanes{1.0, 1.0});
        return std::pair{y[0], y[1]};
    });
}

template class ovxcTremolo<float, 0>;
template class ovxcTremolo<double, 1>;
