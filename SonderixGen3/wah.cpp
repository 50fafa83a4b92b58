/*
 * Filters the signal through a resonant filter whose place between a low and a high frequency
 * moves with a position from 0 to 1. OnPrepare and the setters turn the preset block into
 * per-sample steps and two tables of ready coefficients. For each sample, processBlock moves the
 * position by the rule of the current mode (sweep, fixed target, level-driven sweep or level
 * follower), picks the table entry for it and filters with that. An optional saturated band-pass
 * an octave higher is added before the dry and wet shares are mixed. Position and direction are
 * kept per channel and carry over from block to block.
 */
#include "wah.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/wah";
// The step constants are meant per sample at this rate, so they are scaled by 44100 / fs: at
// 176400 Hz each step is a quarter as large and four of them cover the same distance.
constexpr float kReferenceRate = 44100.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
wah<tFLOAT, tQUALITYMODE>::wah(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, WAH_DATA>(engine), mainFilter(1, 44100), overtonesFilter(1, 44100),
      envelopeFilter(1, 44100)
{
    // Fills only the stored block; the tables, steps and mix shares derived from it are set in
    // OnPrepare.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    WAH_DATA& block = this->m_preset;
    block.lowFrequency = 200.0f;
    block.lowQ = 1.5f;
    block.highFrequency = 1500.0f;
    block.highQ = 1.6f;
    block.mode = 0;
    block.filterType = 0;
    // One amount for each mode 0 to 3, so changing the mode brings back that mode's own setting.
    block.amount[0] = 2.0f;
    block.amount[1] = 0.0f;
    block.amount[2] = 2.0f;
    block.amount[3] = 7.0f;
    block.overtones = 0.0f;
    block.mix = 100.0f;
}

// Works out the coefficients for each position in advance, so the audio loop only picks an entry.
// It must run again after a change of rate, frequency, Q or filter type.
template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::buildSweepTables()
{
    const WAH_DATA& block = this->m_preset;
    // Frequencies and Q knobs are held to their controls' ranges: a stored Q of 1e30 would make a
    // resonance without bound.
    const float lo = ovxcKnobValue(block.lowFrequency, 10.0f, 22000.0f);
    const float hi = ovxcKnobValue(block.highFrequency, 10.0f, 22000.0f);
    // Maps the knob's 0 to 10 onto a Q of 1 to 10; the default low Q of 1.5 gives 2.35.
    float qa = 1.0f + 0.9f * ovxcKnobValue(block.lowQ, 0.0f, 10.0f);
    float qb = 1.0f + 0.9f * ovxcKnobValue(block.highQ, 0.0f, 10.0f);

    ovxcFilterRecord a;
    switch (block.filterType)
    {
    case 0:
        a.type = OVX_FILTER_LOW_PASS;
        a.levelDb = -3.0f;
        break;
    case 1:
        a.type = OVX_FILTER_BAND_PASS;
        a.levelDb = 0.0f;
        // The band-pass runs at a quarter of the Q, so 2.35 becomes 0.5875.
        qa *= 0.25f;
        qb *= 0.25f;
        break;
    case 2:
        a.type = OVX_FILTER_HIGH_PASS;
        a.levelDb = -3.0f;
        break;
    default: a.type = OVX_FILTER_OFF; break;  // a flat filter
    }
    a.frequency = lo;
    a.gainDb = 0.0f;
    a.q = qa;
    ovxcFilterRecord b;
    // The overtones band starts at twice the low frequency and moves by twice the step below,
    // which keeps it an octave above the main filter at each position.
    b.frequency = 2.0f * lo;
    b.gainDb = 0.0f;
    b.q = qa;
    b.levelDb = -3.0f;
    b.type = OVX_FILTER_BAND_PASS;

    // Entry k lies at lo + k * df, so the last entry is one step short of hi. When hi is below lo
    // the step is negative and the sweep simply runs downwards.
    const float df = (hi - lo) / static_cast<float>(kPositions);
    const float dq = (qb - qa) / static_cast<float>(kPositions);
    for (int k = 0; k < kPositions; ++k)
    {
        // The filter object serves here to compute coefficients, which are then copied out; the
        // audio loop passes a table entry to the same object together with the channel number.
        mainFilter.setFromRecord(static_cast<tFLOAT>(this->getHostSampleRate()), &a);
        mainFilter.copyBiquad(tableA[k]);
        overtonesFilter.setFromRecord(static_cast<tFLOAT>(this->getHostSampleRate()), &b);
        overtonesFilter.copyBiquad(tableB[k]);
        a.frequency += df;
        b.frequency += 2.0f * df;
        a.q += dq;
        b.q += dq;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__, tQUALITYMODE == 1 ? "wah<double, 1>::OnPrepare" : "wah<float, 0>::OnPrepare");
    const float fs = this->getHostSampleRate();
    // The position's own steps take the same time at every rate, so the mix-down engine (four
    // times the host's rate) moves the pedal as fast as the live engine.
    const float perReference = kReferenceRate / fs;
    followStep = static_cast<tFLOAT>(kFollowStep * perReference);
    for (auto& steps : sweepSteps)
        steps.setup(static_cast<double>(fs));
    // A factor applied once per sample has to be raised to the power of the rate ratio, not
    // multiplied by it: at 176400 Hz it is the fourth root, and four samples give kSmartDecay
    // again.
    smartDecay = static_cast<tFLOAT>(std::pow(kSmartDecay, static_cast<double>(perReference)));

    const WAH_DATA& block = this->m_preset;
    // overtonesAmount, the wet and dry shares and the mode's step are worked out only in the
    // parameter setters, so the stored values are sent through them. Setting the mode also puts
    // the position back to its start.
    this->setFloat(OVX_PARAM_WAH_OVERTONES, fixFloat(block.overtones));
    this->setInt(OVX_PARAM_WAH_MODE, block.mode);
    this->setFloat(OVX_PARAM_WAH_MIX, fixFloat(block.mix));
    envelopeFilter.initLowPass(static_cast<tFLOAT>(fs), tFLOAT(10), tFLOAT(0.5f));
    buildSweepTables();
}

template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(mainFilter, overtonesFilter, envelopeFilter, position);
}

template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::changeMode(int mode)
{
    WAH_DATA& block = this->m_preset;
    // Stored even when out of range; processBlock then passes the signal unchanged.
    block.mode = mode;
    if (mode < 0 || mode > 3)
        return;
    const float amount = fixFloat(block.amount[mode]);
    // The fixed position starts at its target (an amount of 7 gives 0.7), so there is no glide on
    // entering the mode.
    if (mode == 1)
        position[0] = position[1] = static_cast<tFLOAT>(0.1f * amount);
    else
        position[0] = position[1] = 0;
    if (mode != 1 && mode != 3)
        direction[0] = direction[1] = 1;
    // Must come after block.mode is stored, since setAmount uses it to choose which step to
    // derive.
    this->setFloat(OVX_PARAM_WAH_AMOUNT_OLD, amount);
}

template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::setAmount(float value)
{
    WAH_DATA& block = this->m_preset;
    const int mode = block.mode;
    if (mode < 0 || mode > 3)
        return;
    block.amount[mode] = value;
    const float f = fixFloat(value);
    const float perReference = kReferenceRate / this->getHostSampleRate();
    switch (mode)
    {
    // The added 0.1 keeps the sweep moving at amount 0. At 44100 Hz an amount of 2 gives 0.000021
    // per sample, about 47600 samples or 1.1 seconds from one end to the other.
    case 0: sweepStep = static_cast<tFLOAT>((f + 0.1f) * 0.00001f * perReference); break;
    case 1: targetPosition = static_cast<tFLOAT>(0.1f * f); break;
    case 2: sweepSensitivity = static_cast<tFLOAT>(f * (perReference * 0.0001f)); break;
    // Not scaled by the rate, because it sets a target and not a step; followStep limits the
    // speed.
    default: followerSensitivity = static_cast<tFLOAT>(4.0f * f); break;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool wah<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int intValue, bool)
{
    WAH_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_WAH_LOW_FREQUENCY: block.lowFrequency = value; break;
    case OVX_PARAM_WAH_LOW_Q: block.lowQ = value; break;
    case OVX_PARAM_WAH_HIGH_FREQUENCY: block.highFrequency = value; break;
    case OVX_PARAM_WAH_HIGH_Q: block.highQ = value; break;
    case OVX_PARAM_WAH_TYPE: block.filterType = intValue; break;
    case OVX_PARAM_WAH_MIX:
    case OVX_PARAM_WAH_MIX_OLD:
        block.mix = value;
        ovxcMixShares(value, wet, dry);
        return true;
    case OVX_PARAM_WAH_OVERTONES:
        block.overtones = value;
        // Held to the knob's range: the saturated path adds at most pi/2 times this.
        overtonesAmount = static_cast<tFLOAT>(0.1f * ovxcKnobValue(value, 0.0f, 10.0f));
        return true;
    case OVX_PARAM_WAH_MODE: changeMode(intValue); return true;
    case OVX_PARAM_WAH_AMOUNT:
    case OVX_PARAM_WAH_AMOUNT_OLD: setAmount(value); return true;
    default: return false;
    }
    // Only the frequency, Q and type cases get here; the others returned above and spare the
    // rebuild.
    buildSweepTables();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool wah<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool*)
{
    const WAH_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_WAH_LOW_FREQUENCY: *f = fixFloat(block.lowFrequency); return true;
    case OVX_PARAM_WAH_LOW_Q: *f = fixFloat(block.lowQ); return true;
    case OVX_PARAM_WAH_HIGH_FREQUENCY: *f = fixFloat(block.highFrequency); return true;
    case OVX_PARAM_WAH_HIGH_Q: *f = fixFloat(block.highQ); return true;
    case OVX_PARAM_WAH_MIX:
    case OVX_PARAM_WAH_MIX_OLD: *f = fixFloat(block.mix); return true;
    case OVX_PARAM_WAH_OVERTONES: *f = fixFloat(block.overtones); return true;
    case OVX_PARAM_WAH_TYPE: *i = block.filterType; return true;
    case OVX_PARAM_WAH_MODE: *i = block.mode; return true;
    case OVX_PARAM_WAH_AMOUNT:
    case OVX_PARAM_WAH_AMOUNT_OLD:
        // With a mode out of range there is no amount to report, and *f keeps the caller's value.
        if (block.mode >= 0 && block.mode <= 3)
            *f = fixFloat(block.amount[block.mode]);
        return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void wah<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int mode = this->m_preset.mode;
    if (mode < 0 || mode > 3)
        return;  // no position source: the signal passes unchanged
    const tFLOAT zero = tFLOAT(0), one = tFLOAT(1);
    const tFLOAT step = followStep;
    // Moves the position towards a target by at most one step; stands within a step of it.
    auto follow = [step](tFLOAT& p, tFLOAT target) {
        if (target > p + step)
            p += step;
        else if (target < p - step)
            p -= step;
    };
    // A sweep turns at both ends of the travel (its position in either precision: see sweepSteps).
    auto turn = [zero, one](auto p, tFLOAT& dir) {
        using P = decltype(p);
        // Written as a negation so that a NaN position also lands here and restarts at 0, moving
        // upwards.
        if (!(p > P(zero)))
        {
            dir = one;
            p = P(zero);
        }
        if (p >= P(one))
        {
            p = P(one);
            dir = -one;
        }
        return p;
    };

    // Channels beyond the second have no position or filter state here and stay untouched.
    const int channels = std::min(channelCount, 2);
    for (int j = 0; j < channels; ++j)
    {
        tFLOAT* samples = buffers[j].data;
        tFLOAT& p = position[j];
        for (int n = 0; n < frames; ++n)
        {
            const tFLOAT x = samples[n];
            const tFLOAT magnitude = std::fabs(x);
            switch (mode)
            {
            case 0:
                p = sweepSteps[j].move(p, [&](auto q) {
                    using P = decltype(q);
                    return turn(P(sweepStep) * P(direction[j]) + q, direction[j]);
                });
                break;
            case 1: follow(p, targetPosition); break;
            case 2:
            {
                const tFLOAT e = envelopeFilter.processFirstOrder(magnitude, j);
                // The step grows with the low-passed level, so louder playing sweeps faster; the
                // decay acts on the position after it has been held to 0..1.
                p = turn(sweepSensitivity * e * direction[j] + p, direction[j]) * smartDecay;
                break;
            }
            default:
            {
                const tFLOAT e = envelopeFilter.processBiquad(magnitude, j);
                // The larger of the sample's magnitude and its low-passed level sets the target:
                // an attack counts at once, while the low-pass holds the level between peaks.
                follow(p, followerSensitivity * (magnitude >= e ? magnitude : e));
                break;
            }
            }
            const tFLOAT where = tFLOAT(kPositions) * p;
            int k = 0;  // also for a NaN position
            // Modes 1 and 3 do not limit the position to 1, so the index has to be capped before
            // the tables are read.
            if (where >= tFLOAT(kPositions - 1))
                k = kPositions - 1;
            else if (where > zero)
                k = static_cast<int>(where);
            const tFLOAT y = mainFilter.processBiquadWith(tableA[k], x, j);
            tFLOAT s = 0;
            // At amount 0 the overtones filter is not run and its state stands still. The factor
            // 15 drives the curve: 0.01 gives about 0.15, while 1 gives about 1.50, close to the
            // limit.
            if (overtonesAmount != zero)
                s = std::atan(tFLOAT(15) * overtonesFilter.processBiquadWith(tableB[k], x, j));
            samples[n] = x * dry + (y + s * overtonesAmount) * wet;
        }
    }
}

void wah_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("wah", wah, OVX_CATEGORY_STOMPBOXES);
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations listed here.
template class wah<float, 0>;
template class wah<double, 1>;
