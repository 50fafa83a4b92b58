/*
 * Turns the stored settings into detector filters, thresholds and coefficient tables, then runs
 * each sample through four detector-and-filter stages in series. OnPrepare lays down the per-stage
 * constants first, because the thresholds and tables are computed from them. processBlock never
 * reads the stored block, so a changed setting is heard only after setThreshold or
 * rebuildStageTables has carried it over. learn goes the other way, from the envelopes
 * processBlock left behind to stored knob values. Apart from auditionCustomFrequency, nothing here
 * takes the engine lock itself; the callers must hold it.
 */
#include "fx_noisegate.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_noisegate";
constexpr float kAuditionSeconds = 2.0f;
constexpr float kCutDbRange = 24.0f;  // the cut knobs' range; beyond it a stored cut is held to it
constexpr double kPi = 3.141592653589793;

// The corner that a low pass designed at `rate` takes to play, below the host's Nyquist frequency,
// as the one designed at `hostRate` for `frequency` (held there at 0.49 of the host's rate, as the
// filter holds it): both are the same analog low pass, each warped onto its own rate. At the
// host's rate it is `frequency` itself.
double cornerAtRate(float frequency, float hostRate, float rate)
{
    if (rate == hostRate)
        return frequency;
    const double host = hostRate;
    // The tangent below has its pole at half the host's rate, and the upper table entries of stage
    // 1 come close to it, so the frequency is held short of it.
    const double held = std::min(static_cast<double>(frequency), 0.49 * host);
    // Example: 10000 Hz at a host rate of 44100 and a rate of 176400 gives tan(0.712) = 0.864, a
    // quarter of that is 0.216, and its arctangent leads back to about 11940 Hz.
    return std::atan(std::tan(kPi * held / host) * host / rate) * rate / kPi;
}
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
fx_noisegate<tFLOAT, tQUALITYMODE>::fx_noisegate(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_NOISEGATE_DATA>(engine)
{
    writeDefaults();
    // The prepared values: meters read an open gate and no audition before the first prepare.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kStages; ++i)
        {
            // Unlike the other plain arrays of the class, these two have no initialiser there, so
            // they must be filled here.
            stageGain[c][i] = 1;
            envelope[c][i] = 0;
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    FX_NOISEGATE_DATA& block = this->m_preset;
    block.range = 10.0f;
    block.reserved4 = 1.0f;
    block.reserved8 = 1.0f;
    block.customFrequency = 3500.0f;
    for (float& t : block.threshold)
        t = 2.0f;
    block.reserved32 = -16.0f;
    block.cutDb[0] = -16.0f;
    block.cutDb[1] = -16.0f;
    block.cutDb[2] = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "fx_noisegate<double, 1>::OnPrepare" : "fx_noisegate<float, 0>::OnPrepare");
    static constexpr float kSideFrequency[kStages] = {10000.0f, 750.0f, 200.0f, 1000.0f};
    static constexpr float kStageType[kStages] = {4.0f, 1.0f, 2.0f, 1.0f};
    static constexpr float kSideType[kStages] = {4.0f, 7.0f, 4.0f, 7.0f};
    static constexpr float kFloor[kStages] = {0.0001f, 0.0003f, 0.0003f, 0.0003f};
    for (int i = 0; i < kStages; ++i)
    {
        // For stage 4 this frequency is only a starting value: rebuildStageTables at the end of
        // the preparation retunes its side filters to the custom frequency.
        sideFrequency[i] = kSideFrequency[i];
        qValue[i] = 0.5f;
        stageType[i] = kStageType[i];
        sideType[i] = kSideType[i];
        // setThreshold scales its result by this floor, so the floors must stand before a
        // threshold is set.
        thresholdFloor[i] = kFloor[i];
    }
    auditionCountdown = -1;

    for (int i = 0; i < kStages; ++i)
        this->setFloat(OVX_PARAM_GATE_THRESHOLD1 + i, fixFloat(this->m_preset.threshold[i]));

    const tFLOAT sr = static_cast<tFLOAT>(this->getHostSampleRate());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kStages; ++i)
        {
            stageFilters[c][i].setSampleRate(sr);
            stageGain[c][i] = 1;
            envelope[c][i] = 0;
            Filter& side = sideFilters[c][i];
            side.setSampleRate(sr);
            side.setFrequency(tFLOAT(sideFrequency[i]));
            side.setType(static_cast<int>(sideType[i]));
            side.setQ(tFLOAT(qValue[i]));
        }

    // About 22.7 ms (1000 samples at 44.1 kHz) for stages 1, 2 and 4, 113 ms for stage 3, at any rate.
    const double perReferenceSample = 44100.0 / static_cast<double>(sr);
    // The power keeps the fall time the same in seconds: at 176400 Hz the exponent is 0.25, so
    // 0.999 becomes about 0.99975 per sample, and four such samples fall as far as one at 44100
    // Hz.
    decay[0] = decay[1] = decay[3] = static_cast<tFLOAT>(std::pow(0.999, perReferenceSample));
    decay[2] = static_cast<tFLOAT>(std::pow(0.9998, perReferenceSample));

    // Comes last because the tables are designed from the stage types, Q values and frequencies
    // set above.
    rebuildStageTables(-1);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::rebuildStageTables(int which)
{
    const FX_NOISEGATE_DATA& block = this->m_preset;
    const float sr = this->getHostSampleRate();
    // Stage 1 spans the host's band in both engines, so that a gate position filters a render (the
    // mix-down engine runs four times the host's rate) as it filtered the part live.
    const float hostRate = static_cast<float>(ovxHostRateOf<tQUALITYMODE>(sr));

    // Range 10 closes stage 1 down to 1000 Hz, Range 0 never closes it.
    const float a = fixFloat(block.range);
    // An exponential curve from 0 at Range 10 to 1 at Range 0. Range 5 gives (9.49 - 1) / 89.0 =
    // 0.095, which at a host rate of 44100 closes stage 1 to about 2100 Hz. At that rate, settings
    // above about 6.4 all land on the 1000 Hz minimum of the next line.
    const float d = ovxcClampValue((std::exp(((10.0f - a) * 0.1f) * 4.5f) - 1.0f) / (std::exp(4.5f) - 1.0f), 0.0f, 1.0f);
    const float f0 = std::max(d * hostRate * 0.5f, 1000.0f);
    // Divided by kSteps, not kSteps - 1, so the last entry stays one step below half the host's
    // rate. At Range 0 the step is 0 and all entries are equal.
    const float step = (hostRate * 0.5f - f0) / static_cast<float>(kSteps);

    // The designs are made on a separate filter, so the running stage filters keep their histories
    // while the tables change.
    Filter scratch(1, 44100);
    scratch.setSampleRate(tFLOAT(sr));
    auto store = [&](int stage, int k) { scratch.copyBiquad(table[stage][k]); };
    // Stages 2 to 4 cut by the stored cut when closed (entry 0, 0.999 of it) and not at all when open.
    auto cutTable = [&](int stage, float frequency, float cutDb) {
        scratch.setType(static_cast<int>(stageType[stage]));
        scratch.setQ(tFLOAT(qValue[stage]));
        scratch.setFrequency(tFLOAT(frequency));
        for (int k = 0; k < kSteps; ++k)
        {
            // With a cut of -16 dB, entry 0 gets -15.98 dB, entry 500 gets -7.98 dB and entry 999
            // gets 0 dB.
            scratch.setGainDb(tFLOAT(cutDb * static_cast<float>(kSteps - 1 - k) * 0.001f));
            store(stage, k);
        }
    };
    // The index is that of the stored cut, one less than the table's stage index. The limit
    // applies only here; the block keeps the value as it was written.
    auto cutOf = [&](int index) { return ovxcKnobValue(block.cutDb[index], -kCutDbRange, kCutDbRange); };

    if (which == -1 || which == 0)
    {
        scratch.setType(static_cast<int>(stageType[0]));
        scratch.setQ(tFLOAT(qValue[0]));
        float f = f0;
        for (int k = 0; k < kSteps; ++k)
        {
            scratch.setFrequency(tFLOAT(cornerAtRate(f, hostRate, sr)));
            store(0, k);
            f += step;
        }
    }
    if (which == -1 || which == 1)
        cutTable(1, sideFrequency[1], cutOf(0));
    if (which == -1 || which == 2)
        cutTable(2, sideFrequency[2], cutOf(1));
    if (which == -1 || which == 3)
    {
        const float custom = fixFloat(block.customFrequency);
        cutTable(3, custom, cutOf(2));
        for (int c = 0; c < 2; ++c)
        {
            // Stage 4's detector must move together with its cut, or the stage would open on one
            // band and cut another.
            Filter& side = sideFilters[c][3];
            side.setSampleRate(tFLOAT(sr));
            side.setFrequency(tFLOAT(custom));
            side.setType(OVX_FILTER_BAND_PASS);
            side.setQ(tFLOAT(0.5f));
        }
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::setThreshold(int stage, float knob)
{
    // 60 dB of travel over the knob: floor x 1000^(knob / 10).
    const float p = knob / 10.0f;
    // Knob 2 is a factor of 1000^0.2 = 3.98, so a floor of 0.0003 gives a threshold of about
    // 0.0012; knob 10 gives 0.3.
    threshold[stage] = static_cast<tFLOAT>(thresholdFloor[stage] * std::exp(std::log(1000.0f) * p));
    // processBlock multiplies by the reciprocal to avoid a division per sample; the 1 stands in
    // where the threshold is not above 0.
    reciprocal[stage] = threshold[stage] > tFLOAT(0) ? tFLOAT(1) / threshold[stage] : tFLOAT(1);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::learn()
{
    FX_NOISEGATE_DATA& block = this->m_preset;
    for (int i = 0; i < kStages; ++i)
    {
        // The threshold is put 25 times, about 28 dB, above the louder channel's envelope, so that
        // what sounds during the learn counts as noise.
        const tFLOAT t = tFLOAT(25) * std::max(envelope[0][i], envelope[1][i]);
        threshold[i] = t;
        reciprocal[i] = t > tFLOAT(0) ? tFLOAT(1) / t : tFLOAT(1);
        // The inverse of setThreshold. An envelope of 0.00012 gives t = 0.003, ten times a floor
        // of 0.0003, hence knob 3.33. Stage 4 keeps that; stages 2 and 3 store 1.67, a threshold
        // of about 0.00095.
        const float p = 10.0f * std::log(static_cast<float>(t) / thresholdFloor[i]) / std::log(1000.0f);
        // Stages 1 to 3 settle halfway (in dB) between the floor and the level found.
        block.threshold[i] = i < 3 ? fixFloat(p) * 0.5f : p;
    }
    for (int i = 0; i < kStages; ++i)
        this->setFloat(OVX_PARAM_GATE_THRESHOLD1 + i, fixFloat(block.threshold[i]));
    block.range = 10.0f;
    rebuildStageTables(-1);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::auditionCustomFrequency()
{
    this->lockEngine();
    // Counted in samples of this engine's rate, 88200 at 44100 Hz. The lock keeps the write from
    // falling into processBlock's own countdown.
    auditionCountdown = static_cast<std::int32_t>(kAuditionSeconds * this->getHostSampleRate());
    this->unlockEngine();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // An envelope or filter history feeds on its previous value, so a single NaN would otherwise
    // stay in it for good.
    ovxcClearNonFiniteStages(stageFilters, sideFilters, stageGain, envelope);
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_noisegate<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    FX_NOISEGATE_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_GATE_CUT2:
    case OVX_PARAM_GATE_CUT3:
    case OVX_PARAM_GATE_CUT4:
        block.cutDb[id == OVX_PARAM_GATE_CUT2 ? 0 : id == OVX_PARAM_GATE_CUT3 ? 1 : 2] = value;
        rebuildStageTables(-1);
        return true;
    case OVX_PARAM_GATE_RANGE:
        block.range = value;
        rebuildStageTables(0);
        return true;
    case OVX_PARAM_GATE_SPARE: return true;
    // Only the press learns; the release is accepted without effect.
    case OVX_PARAM_GATE_LEARN:
        if (on)
            learn();
        return true;
    case OVX_PARAM_GATE_FREQUENCY:
        block.customFrequency = value;
        rebuildStageTables(3);
        return true;
    default:
        if (id >= OVX_PARAM_GATE_THRESHOLD1 && id < OVX_PARAM_GATE_THRESHOLD1 + kStages)
        {
            block.threshold[id - OVX_PARAM_GATE_THRESHOLD1] = value;
            setThreshold(id - OVX_PARAM_GATE_THRESHOLD1, fixFloat(value));
            return true;
        }
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_noisegate<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    // Each case writes through just the pointer of its own type, which the caller must supply.
    const FX_NOISEGATE_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_GATE_CUT2: *f = fixFloat(block.cutDb[0]); return true;
    case OVX_PARAM_GATE_CUT3: *f = fixFloat(block.cutDb[1]); return true;
    case OVX_PARAM_GATE_CUT4: *f = fixFloat(block.cutDb[2]); return true;
    case OVX_PARAM_GATE_RANGE: *f = fixFloat(block.range); return true;
    case OVX_PARAM_GATE_SPARE: return true;
    case OVX_PARAM_GATE_LEARN: *b = false; return true;  // a momentary button
    case OVX_PARAM_GATE_FREQUENCY: *f = fixFloat(block.customFrequency); return true;
    // The flag is written although the answer is false, so a caller must read it without relying
    // on the return value.
    case OVX_PARAM_GATE_AUDITION: *b = auditionCountdown > 0; return false;
    default:
        if (id >= OVX_PARAM_GATE_THRESHOLD1 && id < OVX_PARAM_GATE_THRESHOLD1 + kStages)
        {
            *f = fixFloat(block.threshold[id - OVX_PARAM_GATE_THRESHOLD1]);
            return true;
        }
        // Meters: written, but not answered as parameters.
        if (id >= OVX_PARAM_GATE_LEVEL1 && id < OVX_PARAM_GATE_LEVEL1 + kStages)
            *f = static_cast<float>(stageGain[0][id - OVX_PARAM_GATE_LEVEL1]);
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kStages; ++i)
        {
            // This value only feeds the meters until the next block. The audio path computes its
            // gain from the envelope, which restarts at 0.
            stageGain[c][i] = 1;
            envelope[c][i] = 0;
            stageFilters[c][i].clearHistory();
            sideFilters[c][i].clearHistory();
        }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_noisegate<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Read once per block, so an audition starts and ends on block boundaries and both channels
    // agree.
    const bool auditioning = auditionCountdown > 0;
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* samples = buffers[c].data;
        if (auditioning)
        {
            for (int n = 0; n < frames; ++n)
                samples[n] = sideFilters[c][3].processBiquad(samples[n], 0);
            // The gate's envelopes and the other filters stand still during an audition and go on
            // from there afterwards.
            continue;
        }
        for (int n = 0; n < frames; ++n)
        {
            tFLOAT x = samples[n];
            for (int i = 0; i < kStages; ++i)
            {
                // The detector watches what its side-chain filter leaves out.
                const tFLOAT s = sideFilters[c][i].processBiquad(x, 0);
                tFLOAT& env = envelope[c][i];
                // x is already the output of the stage before, so the order of the stages affects
                // what each detector sees.
                env = env * decay[i] + std::fabs(x - s) * (tFLOAT(1) - decay[i]);
                // Below the threshold the gain falls in proportion: an envelope of 0.0006 against
                // 0.0012 gives 0.5, position 499.5 and entry 499, half of the stage's cut in dB.
                const tFLOAT g = env > threshold[i] ? tFLOAT(1) : env * reciprocal[i];
                stageGain[c][i] = g;
                const tFLOAT position = g * tFLOAT(kSteps - 1);
                int k = 0;  // also for a NaN gain
                // The comparisons come before the cast because converting a NaN or an out-of-range
                // value to int is undefined; a NaN fails both and leaves the closed entry.
                if (position >= tFLOAT(kSteps - 1))
                    k = kSteps - 1;
                else if (position > tFLOAT(0))
                    k = static_cast<int>(position);
                // Only the coefficients come from the table; the history stays with the channel's
                // own filter, so the signal runs on as the entry changes from sample to sample.
                x = stageFilters[c][i].processBiquadWith(table[i][k], x, 0);
            }
            samples[n] = x;
        }
    }
    // Outside the channel loop, so that two channels do not use up the time twice as fast. The
    // floor of -1 keeps the counter from running down to an integer overflow.
    auditionCountdown -= frames;
    if (auditionCountdown < 0)
        auditionCountdown = -1;
}

void fx_noisegate_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_noisegate", fx_noisegate, OVX_CATEGORY_STOMPBOXES);
}

// The member functions are defined in this source file, so another combination of type and quality
// mode needs its own line here to link.
template class fx_noisegate<float, 0>;
template class fx_noisegate<double, 1>;
