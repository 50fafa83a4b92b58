/*
 * Gates four bands by moving the operating point of a tube pair in each. OnPrepare measures the
 * first tube's transfer curve and turns it into a table from gain to bias offset;
 * rebuildCurveTables then combines thresholds, range, brilliance and learnt peak into small tables
 * that processBlock reads for each sample. Learning runs inside processBlock, writes its results
 * into the preset block and rebuilds those tables. Bands that heard only silence are passed
 * through atomics to reportSilentLearning, which the parameter calls and OnPrepare run.
 */
#include "noisegate2.h"

#include "ovxcFilterHistory.h"

#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/noisegate2";
constexpr float kCouplingHz[4] = {5.0f, 95.0f, 500.0f, 750.0f};
constexpr float kCrossoverHz[4] = {0.0f, 500.0f, 2000.0f, 4000.0f};
constexpr double kSlopeStep = 0.01;     // volts: the small-signal slope's step
constexpr double kGainStep = 0.1;       // volts between the gain table's points
constexpr float kSplitScale = 0.707f;   // bands 1 to 3 start 3 dB down
constexpr float kLearnOpenFactor = 4.0f;  // the learnt open threshold: 12 dB above the close one
constexpr float kLearnCornerHz = 2.0f;
// A learnt envelope below this is silence (-120 dB): the thresholds stay where they were, rather
// than falling to nothing and opening the gate for any signal at all.
const float kLearnFloor = expf(-120.0f / OVX_DB_SCALE);
// A learnt peak scales the drive into the pair: held to what a signal can hold.
constexpr float kLeastPeak = 1e-6f;
constexpr float kLargestPeak = 1e3f;
// Bounds the inverse slope, so a nearly flat tube curve cannot turn into an enormous output gain.
constexpr double kLargestGainNorm = 1e4;

// Silence maps to exactly 0 instead of a tiny exponential. Apart from the limits, this is the
// inverse of dbOfLevel.
float levelOfDb(float db)
{
    // A level of the system's dB scale, held to +-120 dB (the silence value stays silence).
    const float held = ovxcClampDb(db);
    return held == ovxSilenceDb ? 0.0f : expf(held / OVX_DB_SCALE);
}

// The test is false for zero, negative and NaN levels, so the logarithm only sees positive values.
float dbOfLevel(float level)
{
    return level > 0.0f ? OVX_DB_SCALE * logf(level) : ovxSilenceDb;
}

float clamp01(float v)
{
    return ovxcClampValue(v, 0.0f, 1.0f);
}

// 0.0225^(1 - w): the corner factor of a knob weight w in 0..1.
float cornerFactor(float w)
{
    // A weight of 1 gives 1, a weight of 0.5 gives 0.15 and a weight of 0 gives 0.0225.
    return expf((1.0f - w) * 2.0f * logf(0.15f));
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
noisegate2<tFLOAT, tQUALITYMODE>::noisegate2(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    NOISEGATE2_BLOCK& b = this->m_preset;
    b.speed = 8.0f;
    b.threshold = 5.0f;
    b.amount = 5.0f;
    b.brilliance = 0.0f;
    for (int j = 0; j < 4; ++j)
    {
        NOISEGATE2_BAND_RECORD& r = b.band[j];
        // The default record comes first, because the lines after it override some of its fields.
        Tube::setDefaultRecord(1, r.tube);
        r.tube.ex = 2.2f;
        r.tube.couplingFrequency = kCouplingHz[j];
        r.tube.supplyVoltage = 250.0f;
        r.tube.cathodeResistor = 0.68f;
        r.tube.plateLoad = 122.0f;
        r.tube.gridResistor = 10.0f;
        r.tube.noCathodeCapacitor = true;
        r.crossoverHz = kCrossoverHz[j];
        r.openThresholdDb = -64.0f;
        r.closeThresholdDb = -76.0f;
        r.rangeDb = -24.0f;
        r.detectorSpeed = 10.0f;
        r.smoothing = 2.0f;
        r.curveExponent = 0.1f;
        r.reserved216 = 1.0f;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
float noisegate2<tFLOAT, tQUALITYMODE>::readTable(const Point* p, int n, float x) noexcept
{
    const bool descending = p[n - 1].x < p[0].x;
    if (!descending)
    {
        // Written as a negation so that NaN, for which the comparison is false, also takes the
        // first value.
        if (!(x > p[0].x))
            return p[0].y;
        if (x >= p[n - 1].x)
            return p[n - 1].y;
        // Picks the first segment whose right end lies above x. As x is not below the left end, a
        // segment of zero width is never chosen and the division has a non-zero divisor.
        for (int i = 0; i + 1 < n; ++i)
            if (x < p[i + 1].x)
                return p[i].y + (x - p[i].x) * (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x);
        return p[n - 1].y;
    }
    // The bias and drive tables are stored from position 1 down to 0 and are read here. With
    // points (1, 0.325) and (0, 2.325), reading at 0.5 gives 0.325 + (-0.5) * 2 / (-1) = 1.325.
    if (!(x < p[0].x))
        return p[0].y;
    if (x <= p[n - 1].x)
        return p[n - 1].y;
    for (int i = 0; i + 1 < n; ++i)
        if (x > p[i + 1].x)
            return p[i].y + (x - p[i].x) * (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x);
    return p[n - 1].y;
}

// The order matters: the tubes are configured before their curve is measured, and the gain tables
// are filled before updateRange looks up a bias in them.
template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "noisegate2");
    using ovxCrackers::fixFloat;
    for (int j = 0; j < 4; ++j)
    {
        Band& band = m_bands[j];
        const NOISEGATE2_BAND_RECORD& r = this->m_preset.band[j];
        // The stages get copies: the block keeps the record as it was stored.
        ovxcTubeRecord tube = r.tube;
        band.tubeA.configure(this->getHostSampleRate(), tube);
        // Copied afresh, so nothing done to the first stage's copy can reach the second stage.
        tube = r.tube;
        band.tubeB.configure(this->getHostSampleRate(), tube);

        // The first stage's small-signal slope at rest, and its slope along the way to cut-off.
        const double x0 = band.tubeA.m_fullSupplyBias;
        // A forward difference over 0.01 V. If it comes out as 0, the inverse below is infinite
        // and the finite check turns it into a norm of 0.
        const double g0 = (transfer(band, x0 + kSlopeStep) - transfer(band, x0)) / kSlopeStep;
        const double norm = 1.0 / g0;
        // A stage without a usable slope (a damaged record) passes nothing.
        band.gainNorm = std::isfinite(norm) ? std::clamp(norm, -kLargestGainNorm, kLargestGainNorm) : 0.0;
        double a = 0;
        // Walks from the rest bias to 9.9 V below it in steps of 0.1 V and notes the slope
        // relative to rest in dB. The first entry is ratio 1, so 0 dB at offset 0; half the slope
        // gives about -6 dB. A ratio that is not positive is entered as silence.
        for (int i = 0; i < 100; ++i)
        {
            const float ratio =
                static_cast<float>((transfer(band, x0 + a + kSlopeStep) - transfer(band, x0 + a)) / kSlopeStep / g0);
            band.gainTable[i] = {ratio > 0.0f ? OVX_DB_SCALE * logf(ratio) : ovxSilenceDb, static_cast<float>(a)};
            a -= kGainStep;
        }
        // A band's upper edge is the next band's crossover, so the top band has no low-pass and
        // the lowest band no high-pass.
        if (j < 3)
            band.bandLowPass.initLowPass(this->getHostSampleRate(), fixFloat(this->m_preset.band[j + 1].crossoverHz),
                                         0.5);
        if (j > 0)
            band.splitHighPass.initHighPass(this->getHostSampleRate(), fixFloat(r.crossoverHz), 0.5);
        band.learnLowPass.initLowPass(this->getHostSampleRate(), kLearnCornerHz, 0.5);
    }
    // updateThresholds already rebuilds the curve tables, but with the previous range. updateRange
    // comes last and rebuilds them once levels and range are both current.
    updateThresholds();
    updateTimeConstants();
    updateRange();
    m_learnThresholdCount = 0;
    m_learnLevelCount = 0;
    reportSilentLearning();
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    for (Band& band : m_bands)
    {
        ovxcClearNonFiniteStages(band.splitHighPass, band.bandLowPass, band.detectorA, band.detectorB, band.smoother,
                                 band.learnLowPass, band.tubeA, band.tubeB, band.sample);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::updateThresholds()
{
    // Knob position 5 is neutral and each unit moves both thresholds by 4 dB. At 6, an open
    // threshold of -64 dB becomes -60 dB and a close threshold of -76 dB becomes -72 dB, so their
    // distance stays the same.
    const float offset = (ovxCrackers::fixFloat(this->m_preset.threshold) - 5.0f) * 4.0f;
    for (int j = 0; j < 4; ++j)
    {
        const NOISEGATE2_BAND_RECORD& r = this->m_preset.band[j];
        m_bands[j].openLevel = levelOfDb(ovxCrackers::fixFloat(r.openThresholdDb) + offset);
        m_bands[j].closeLevel = levelOfDb(ovxCrackers::fixFloat(r.closeThresholdDb) + offset);
        rebuildCurveTables(j);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::updateTimeConstants()
{
    using ovxCrackers::fixFloat;
    // The default speed 8 gives weight 0.8 and a factor of about 0.468. With the default band
    // settings, the detector corner is then about 15.7 Hz and the smoother's about 6.2 Hz.
    const float f = cornerFactor(clamp01(fixFloat(this->m_preset.speed) * 0.1f));
    const float envelope = f * 3.33f;
    const float smoothing = f / 0.15f;
    const double fs = this->getHostSampleRate();
    for (int j = 0; j < 4; ++j)
    {
        const NOISEGATE2_BAND_RECORD& r = this->m_preset.band[j];
        Band& band = m_bands[j];
        // The added 0.1 keeps the corner above zero when the stored detector speed is 0. Only the
        // first detector is capped at 100 Hz; the second takes the value as it is.
        const float d = fixFloat(r.detectorSpeed) * envelope + 0.1f;
        band.detectorA.initLowPass(fs, std::min(d, 100.0f), 0.7f);
        band.detectorB.initLowPass(fs, d, 0.7f);
        band.smoother.initLowPass(fs, fixFloat(r.smoothing) * smoothing, 0.5);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::updateRange()
{
    // Amount 5 uses the stored range as it is: -24 dB stays -24 dB, and amount 10 makes it -48 dB.
    // At 0 the key is 0 dB, which reads offset 0, so closing the gate no longer shifts the bias.
    const float scale = ovxCrackers::fixFloat(this->m_preset.amount) / 5.0f;
    for (int j = 0; j < 4; ++j)
    {
        const float key = ovxCrackers::fixFloat(this->m_preset.band[j].rangeDb) * scale;
        // Reads the measured table backwards, from the wanted gain to the offset that produces it.
        // A range beyond the last entry gets that entry's offset.
        m_bands[j].rangeBias = readTable(m_bands[j].gainTable, 100, key);
        rebuildCurveTables(j);
    }
}

// Needs the band's levels, its rangeBias and a configured tubeA. Whoever changes one of these, the
// brilliance or the learnt peak must call it again, since processBlock reads only the finished
// tables.
template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::rebuildCurveTables(int j)
{
    using ovxCrackers::fixFloat;
    Band& band = m_bands[j];
    const NOISEGATE2_BAND_RECORD& r = this->m_preset.band[j];
    // At brilliance 10 the top band has share 1 and drive 10.1, while the others have share 0.5
    // and drive 1.6. At 0 every band has drive 0.325.
    const float share = clamp01(fixFloat(this->m_preset.brilliance) * 0.1f * (j == 3 ? 1.0f : 0.5f));
    const float drive = cornerFactor(share) * 10.0f + 0.1f;
    float peak = fixFloat(r.learnedPeak);
    // A stored peak of 0 means nothing was learnt and counts as 1, which leaves the drive
    // unscaled.
    peak = peak == 0.0f ? 1.0f : ovxcClampValue(std::fabs(peak), kLeastPeak, kLargestPeak);

    // The gate position is a position: 0 .. 1, whatever exponent a block holds.
    const float exponent = fixFloat(r.curveExponent);
    // The three points lie at the close level, halfway and at the open level. With the default
    // exponent 0.1 the halfway point is already at position 0.933, so the gate opens early between
    // the thresholds.
    for (int n = 0; n < 3; ++n)
    {
        const float q = static_cast<float>(n) * 0.5f;
        const float x = static_cast<float>(band.openLevel * q + (1.0 - q) * band.closeLevel);
        band.curve[n] = {x, clamp01(powf(q, exponent))};
    }
    band.biasTable[0] = {1.0f, 0.0f};
    band.biasTable[1] = {0.0f, static_cast<float>(band.rangeBias)};
    // Dividing by the peak makes a sample at the learnt peak arrive at the tubes as exactly the
    // drive. The closed end adds the size of the bias offset: with drive 0.325, offset -2 and peak
    // 0.5, the scale runs from 0.65 open to 4.65 closed.
    band.driveTable[0] = {1.0f, drive / peak};
    band.driveTable[1] = {0.0f, (static_cast<float>(std::fabs(band.rangeBias)) + drive) / peak};

    const double x0 = band.tubeA.m_fullSupplyBias;
    for (int n = 0; n < 10; ++n)
    {
        const float d = static_cast<float>(n) / 9.0f;
        // The peak cancels the division in the drive table, so this is the swing that a sample at
        // full peak causes at this gate position.
        const double swing = static_cast<double>(peak) * readTable(band.driveTable, 2, d);
        const double shift = readTable(band.biasTable, 2, d);
        const double rest = transfer(band, x0 - shift);
        const double up = std::fabs(transfer(band, x0 - shift + swing) - rest);
        const double down = std::fabs(transfer(band, x0 - shift - swing) - rest);
        const double larger = std::max(up, down), smaller = std::min(up, down);
        // Makes up for a curve that swings less to one side. Equal swings give 1, swings of 3 and
        // 1 give 1.5, and a side that does not move at all gives 2. Two zero swings would be 0/0
        // and are entered as 1.
        band.balance[n] = {d, larger + smaller != 0 ? static_cast<float>(2.0 * larger / (larger + smaller)) : 1.0f};
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    for (Band& band : m_bands)
    {
        // These restart from zero, but the smoother is settled on the curve's value at level 0.
        // That is 0 with the default exponent, yet 1 with an exponent of 0.
        for (Filter* filter : {&band.splitHighPass, &band.bandLowPass, &band.detectorA, &band.detectorB})
            filter->clearHistory();
        // The gate position a silent detector holds it at.
        ovxcSettleFirstOrder(band.smoother, 0, static_cast<double>(readTable(band.curve, 3, 0.0f)));
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    tFLOAT* left = buffers[0].data;
    tFLOAT* right = channelCount > 1 ? buffers[1].data : nullptr;
    // Both flags are taken once, so a whole block either learns or does not; the counters move
    // only after the sample loop.
    const bool learnLevels = m_learnLevelCount > 0;
    const bool learnThresholds = m_learnThresholdCount > 0;
    for (int i = 0; i < frames; ++i)
    {
        // The mono input, formed in the build's precision; a sample that is not a number enters
        // no band (it is passed on as it came, for the engine's guard).
        const tFLOAT mono = right ? tFLOAT((left[i] + right[i]) * tFLOAT(0.5f)) : left[i];
        const tFLOAT safe = snd3FiniteOrSilence(mono);
        const double w = safe;
        m_bands[0].sample = w;
        // Each upper band is filtered from the full input, not from its neighbour. Band 0 takes
        // the input whole and is limited by its low-pass after the tubes.
        for (int j = 1; j < 4; ++j)
            m_bands[j].sample = m_bands[j].splitHighPass.processFirstOrder(w, 0) * kSplitScale;

        for (int j = 0; j < 4; ++j)
        {
            Band& band = m_bands[j];
            NOISEGATE2_BAND_RECORD& r = this->m_preset.band[j];
            // The second detector smooths the first. The first leads while the level rises and the
            // second lags while it falls, so the larger of the two opens quickly and closes
            // slowly.
            const double a = std::fabs(band.sample);
            const double e1 = band.detectorA.processFirstOrder(a, 0);
            const double e2 = band.detectorB.processFirstOrder(e1, 0);
            const double e = std::max(e1, e2);
            if (learnLevels)
            {
                r.learnedPeak = std::max(ovxCrackers::fixFloat(r.learnedPeak), static_cast<float>(a));
                r.learnedEnvelope = std::max(ovxCrackers::fixFloat(r.learnedEnvelope), static_cast<float>(e));
            }
            if (learnThresholds)
                band.learnLowPass.processFirstOrder(e, 0);
            // The gate position is smoothed before use, and scale, bias and balance are all read
            // at that same position so that they fit together.
            const float g = readTable(band.curve, 3, static_cast<float>(e));
            const float h = static_cast<float>(band.smoother.processFirstOrder(g, 0));
            const double m = readTable(band.driveTable, 2, h);
            const double o = readTable(band.biasTable, 2, h);
            const double t = readTable(band.balance, 10, h);
            const double s = m * band.sample;
            band.sample = s;
            // The tube's answer to the bias alone is subtracted, so a moving gate does not send
            // its own shift to the output. That second path runs under index 1, apart from the
            // signal's index 0.
            const double pushA = band.tubeA.processWithoutSupply(s - o, 0) - band.tubeA.processWithoutSupply(-o, 1);
            // The second stage gets the signal inverted but the bias unchanged, so whatever both
            // stages produce alike cancels in the difference.
            const double pushB = band.tubeB.processWithoutSupply(-s - o, 0) - band.tubeB.processWithoutSupply(-o, 1);
            // Half the difference is the pair's output; dividing by m takes the drive back out,
            // and gainNorm takes out the tube's slope at rest. The scale m cannot be 0, because
            // the drive is more than 0.1.
            band.sample = (pushA - pushB) * 0.5 * t / m * band.gainNorm;
        }

        // The bands are subtracted, so the sum leaves with inverted sign. The lower three get
        // their upper edge here, which also filters the harmonics their tubes added.
        tFLOAT y = 0;
        y = tFLOAT(y - tFLOAT(m_bands[0].bandLowPass.processFirstOrder(m_bands[0].sample, 0)));
        y = tFLOAT(y - tFLOAT(m_bands[1].bandLowPass.processFirstOrder(m_bands[1].sample, 0)));
        y = tFLOAT(y - tFLOAT(m_bands[2].bandLowPass.processFirstOrder(m_bands[2].sample, 0)));
        y = tFLOAT(y - tFLOAT(m_bands[3].sample));
        // NaN compares unequal even to itself, so this test catches it as well.
        if (safe != mono)
            y = mono;
        left[i] = y;
        if (right)
            right[i] = y;
    }
    if (frames < 1)
        return;

    if (learnThresholds)
    {
        // At 48000 Hz with blocks of 512 frames, 93 blocks leave 384 frames; the next one gives
        // -128 and ends the learning with the thresholds of the block before.
        const int rest = m_learnThresholdCount - frames;
        if (rest < 0)
        {
            m_learnThresholdCount = 0;
            // The learning is over: the bands that heard only silence kept their thresholds.
            const unsigned silent = ~m_learnedBands & 0xFu;
            if (silent)
            {
                // The mask is stored before the flag, so a thread that sees the flag set also
                // finds the mask that belongs to it.
                m_silentBands = silent;
                m_silenceToReport = true;
            }
        }
        else
        {
            m_learnThresholdCount = rest;
            learnThresholdsFromEnvelopes();
        }
    }
    if (learnLevels)
    {
        const int rest = m_learnLevelCount - frames;
        if (rest < 0)
            m_learnLevelCount = 0;
        else
        {
            m_learnLevelCount = rest;
            for (int j = 0; j < 4; ++j)
                rebuildCurveTables(j);
        }
    }
}

// Runs once per block during learning and overwrites the earlier result, so the last block with an
// audible envelope decides.
template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::learnThresholdsFromEnvelopes()
{
    for (int j = 0; j < 4; ++j)
    {
        Band& band = m_bands[j];
        const float e = static_cast<float>(band.learnLowPass.y1[0]);
        // The negated test skips a NaN envelope along with the silent ones.
        if (!(e >= kLearnFloor))
            continue;
        m_learnedBands |= 1u << j;
        // The levels act at once, and the dB values are stored so that a later updateThresholds
        // starts from them. An envelope of 0.001 closes at -60 dB and opens at about -48 dB.
        band.openLevel = kLearnOpenFactor * e;
        band.closeLevel = e;
        NOISEGATE2_BAND_RECORD& r = this->m_preset.band[j];
        r.openThresholdDb = dbOfLevel(kLearnOpenFactor * e);
        r.closeThresholdDb = dbOfLevel(e);
        rebuildCurveTables(j);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void noisegate2<tFLOAT, tQUALITYMODE>::reportSilentLearning()
{
    // The exchange clears the flag as it reads it, so of several threads arriving together only
    // one writes the message.
    if (!m_silenceToReport.exchange(false))
        return;
    const unsigned silent = m_silentBands.load();
    // "1, 2, 4": built in place, as this may run on whichever thread sets a parameter.
    char bands[16] = {};
    // The longest list, "1, 2, 3, 4", has 10 characters, so the zero-filled array still ends the
    // string. Bands are numbered from 1 in the message.
    std::size_t at = 0;
    for (int j = 0; j < 4; ++j)
    {
        if (!(silent & (1u << j)))
            continue;
        if (at > 0)
        {
            bands[at++] = ',';
            bands[at++] = ' ';
        }
        bands[at++] = static_cast<char>('1' + j);
    }
    trace(kSource, __LINE__, OVX_LOG_WARNING,
          "Learning the thresholds heard only silence in band(s) %s: their thresholds stay where they were. "
          "Learn while the instrument hums or hisses as it does when it is not played.",
          bands);
}

template <typename tFLOAT, int tQUALITYMODE>
bool noisegate2<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    reportSilentLearning();
    NOISEGATE2_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kLearnThresholds:
        // One second counted in samples; switching off sets 0, which stops the learning.
        m_learnThresholdCount = b ? static_cast<int>(this->getHostSampleRate()) : 0;
        m_learnedBands = 0;
        return true;
    case kLearnLevels:
        m_learnLevelCount = b ? static_cast<int>(5.0f * this->getHostSampleRate()) : 0;
        // processBlock only ever raises these maxima, so they must start from 0 or an older,
        // louder peak would remain.
        for (NOISEGATE2_BAND_RECORD& r : block.band)
            r.learnedPeak = r.learnedEnvelope = 0.0f;
        return true;
    case kBrilliance:
        block.brilliance = f;
        for (int j = 0; j < 4; ++j)
            rebuildCurveTables(j);
        return true;
    case kSpeed:
        block.speed = f;
        // Speed enters only the filter corners, so the curve tables need no rebuilding.
        updateTimeConstants();
        return true;
    case kThreshold:
        block.threshold = f;
        updateThresholds();
        return true;
    case kAmount:
        block.amount = f;
        updateRange();
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool noisegate2<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    reportSilentLearning();
    using ovxCrackers::fixFloat;
    const NOISEGATE2_BLOCK& block = this->m_preset;
    switch (id)
    {
    // Both learn switches read true only while their counter runs, so they fall back by themselves
    // when the learning ends.
    case kLearnThresholds: *b = m_learnThresholdCount > 0; return true;
    case kLearnLevels: *b = m_learnLevelCount > 0; return true;
    case kBrilliance: *f = fixFloat(block.brilliance); return true;
    case kSpeed: *f = fixFloat(block.speed); return true;
    case kThreshold: *f = fixFloat(block.threshold); return true;
    case kAmount: *f = fixFloat(block.amount); return true;
    case kDenoise:
        // The panel's "denoise" knob shows what the gate does with it: nothing.
        *f = 0.0f;
        return false;
    default: return false;
    }
}

void noisegate2_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("noisegate2", noisegate2, OVX_CATEGORY_STOMPBOXES);
}

// The bands compute in double in both builds; the type here sets the precision of the buffers and
// of the final sum.
template class noisegate2<float, 0>;
template class noisegate2<double, 1>;
