/*
 * Models an amplifier with a Drive and a Rythm channel by turning its knob networks into filters
 * fitted to breakpoint tables. The base class holds the stages, the filters and the output tail.
 * This class supplies the defaults, redesigns the filters of a control from the stored block, and
 * orders the stages in processBlock. Audio runs through one channel's filters, then through V2A,
 * tone stack, master, phase inverter and output stage, which both channels share. Supply levels
 * and the feedback signal link each sample to earlier ones, so only the part before V2A's plate
 * side runs ahead.
 */
#include "amp_ostrelPK12.h"

#include "ovxTrace.h"
#include "ovxSuiteExclusions.h"
#include "ovxcGenericNative.h"
#include "ovxcTapers.h"

#include <cmath>
#include <limits>

namespace
{
// NaN marks a table cell without a value of its own. It is unequal even to itself, so a comparison
// with == cannot find it.
constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();

const snd3OstrelDefaults kDefaults = {
    7.0f, 5.0f, 4.0f, true,  // drive, rythm, master, brite
    5.0f, 5.0f, 5.0f, 28,    // bass, middle, treble, tone stack "Ostrel PK12"
    8,                       // EL84 output pair
    {
        // coupling Hz, supply V, Rk kOhm, Ck uF, Rp kOhm, Rg kOhm, no Ck
        {1.0f, 320.0f, 4.7f, 0.68f, 220.0f, 10.0f, false},     // V1a
        {46.0f, 320.0f, 1.5f, 0.68f, 220.0f, 10.0f, false},    // V1b
        {kKeep, 320.0f, 0.82f, 0.68f, 100.0f, 333.0f, false},  // V2a
        {155.0f, 400.0f, 0.94f, kKeep, 100.0f, 115.0f, true},  // LTP (Positive input)
        {160.0f, 400.0f, 0.94f, kKeep, 82.0f, 2.5f, true},     // LTP (Negative input)
        {kKeep, 450.0f, 0.1f, 25.0f, kKeep, 1.5f, false},      // Output stage
    },
};

// The Drive network's breakpoint tables, (x, y) pairs from x = 1 down.
constexpr float kD1[] = {1.0f, 4970.0f, 0.75f, 4152.46f, 0.5f, 4152.46f, 0.25f, 4970.0f, 0.01f, 8084.18f};
// The levels of the Drive network are split between this table, applied before V1B, and kD8,
// applied after it. At x = 0.5 they give -10.41 and -9.80 dB, about -20.2 dB together, against
// about -10.1 dB at x = 1.
constexpr float kD2[] = {1.0f, -6.31f, 0.75f, -8.10f, 0.5f, -10.41f, 0.25f, -13.81f, 0.01f, -19.63f};
constexpr float kD3[] = {1.0f, 381.14f, 0.75f, 381.14f, 0.5f, 381.14f, 0.25f, 381.14f, 0.01f, 381.14f};
constexpr float kD4[] = {1.0f, -5.97f, 0.75f, -5.75f, 0.5f, -5.75f, 0.25f, -5.75f, 0.01f, -5.75f};
constexpr float kD5[] = {1.0f, 31.99f, 0.75f, 31.99f, 0.5f, 31.84f, 0.25f, 31.84f, 0.01f, 31.86f};
constexpr float kD6[] = {1.0f,   3513.14f, 0.75f, 3513.14f, 0.5f, 3513.14f, 0.25f,
                         3513.14f, 0.05f,  5099.13f, 0.01f, 5796.38f, 0.0f, 5796.38f};
constexpr float kD7[] = {1.0f, -5.14f, 0.75f, -5.14f, 0.5f, -5.14f, 0.25f, -5.14f, 0.05f, -5.14f, 0.01f, -5.14f, 0.0f, -5.14f};
constexpr float kD8[] = {1.0f,   -3.78f, 0.75f, -6.37f,  0.5f, -9.80f, 0.25f,
                         -15.36f, 0.05f, -29.11f, 0.01f, -43.33f, 0.0f, -63.68f};

// The Rythm network with the brite switch on (R1..R7) and off (R8..R15).
constexpr float kR3[] = {1.0f, -1.19f, 0.75f, -3.39f, 0.5f, -5.73f, 0.25f, -10.15f, 0.01f, -35.77f, 0.0f, -56.20f};
constexpr float kR5[] = {1.0f, -0.64f, 0.75f, -0.75f, 0.5f, -0.96f, 0.25f, -1.07f, 0.01f, -1.49f, 0.0f, -1.49f};
constexpr float kR6[] = {1.0f,  3128.52f, 0.75f, 3128.52f, 0.5f,   2206.65f,
                         0.25f, 1937.91f, 0.01f, 3169.12f, 0.001f, 3169.12f};
constexpr float kR7[] = {1.0f, 0.0f, 0.75f, 2.11f, 0.5f, 4.23f, 0.25f, 7.83f, 0.01f, 18.70f, 0.001f, 18.70f};
constexpr float kR9[] = {1.0f, -1.67f, 0.75f, -2.29f, 0.5f, -1.84f, 0.25f, -1.84f, 0.01f, -1.84f, 0.001f, -1.84f};
constexpr float kR10[] = {1.0f,  -1.19f,  0.75f, -3.34f,  0.5f,   -5.85f,
                          0.25f, -10.27f, 0.01f, -35.78f, 0.001f, -55.68f};
constexpr float kR12[] = {1.0f, -0.86f, 0.75f, -0.75f, 0.5f, -0.75f, 0.25f, -1.07f, 0.01f, -1.60f};
constexpr float kR13[] = {1.0f, 6934.13f, 0.75f, 6934.13f, 0.5f, 6179.69f, 0.25f, 5722.60f, 0.01f, 9304.15f};
constexpr float kR14[] = {1.0f, 0.0f, 0.75f, 2.61f, 0.5f, 4.56f, 0.25f, 8.03f, 0.01f, 18.50f};

// The Master volume in dB over the knob's position.
constexpr float kMasterDb[] = {1.0f,  70.57f, 0.75f, 65.87f, 0.5f,  62.20f, 0.25f, 57.95f,
                               0.1f,  52.54f, 0.05f, 47.84f, 0.01f, 35.19f, 0.0f,  -100.0f};

// The Master voicing shelves of each mid-pull/thick and channel combination: filter 1 a high shelf
// with its level, filters 2 and 3 as the row says (a corner of 0: left flat).
struct MasterVoicing
{
    // Corners are in Hz, gains and level in dB. high2 makes filter 2 a high shelf instead of a low
    // one, which only the plain rhythm voicing uses.
    float hz1, db1, level1;
    bool high2;
    float hz2, db2;
    float hz3, db3;
};
constexpr MasterVoicing kThickRhythm = {3844.2f, 11.771f, -10.432f, false, 302.8f, 0.737f, 17.8f, -3.61f};
constexpr MasterVoicing kRhythm = {4485.1f, 5.186f, -5.665f, true, 11559.4f, 1.898f, 32.8f, -6.047f};
constexpr MasterVoicing kDrive = {6673.0f, 14.886f, -16.962f, false, 192.6f, 1.581f, 0.0f, 0.0f};
constexpr MasterVoicing kThickDrive = {1937.9f, 0.559f, -20.355f, false, 161.6f, 2.11f, 0.0f, 0.0f};

constexpr double kOutputFactor = 2.8;
// Scales the positive half's output down by about 31.6 dB before it drives the negative half.
constexpr double kLtpNegativeFactor = 0.02629;
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
amp_ostrelPK12<tFLOAT, tQUALITYMODE>::amp_ostrelPK12(Sn_miscNativeAccess* engine)
    : Base(engine, "amp_ostrelPK12", {kDriveFilter1, kRythmFilter1, kMasterFilter1, kFeedbackFilter})
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelPK12<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    snd3OstrelWriteDefaults(this->m_preset, kDefaults);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelPK12<tFLOAT, tQUALITYMODE>::driveStep()
{
    const float x = Base::position(this->m_preset.drive);
    const float fs = this->rate();
    // Filters 1 to 3 shape the signal in front of V1B and so decide how hard it is driven. Filter
    // 4 follows V1B and acts on its distorted output.
    driveFilter(1).initLowPass(tFLOAT(fs), tFLOAT(interpolateBreakpoints(kD1, x)), tFLOAT(0.5f));
    driveFilter(1).setLevelDb(tFLOAT(interpolateBreakpoints(kD2, x)));
    snd3OstrelShelf(driveFilter(2), false, fs, interpolateBreakpoints(kD3, x), interpolateBreakpoints(kD4, x));
    driveFilter(3).initHighPass(tFLOAT(this->rate()), tFLOAT(interpolateBreakpoints(kD5, x)), tFLOAT(0.5f));
    snd3OstrelShelf(driveFilter(4), true, this->rate(), interpolateBreakpoints(kD6, x), interpolateBreakpoints(kD7, x),
                    interpolateBreakpoints(kD8, x));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelPK12<tFLOAT, tQUALITYMODE>::updateRythmFilters()
{
    const float x = Base::position(this->m_preset.rythm);
    // The word is compared with kOn itself, so every other stored value counts as brite off.
    if (this->m_preset.brite == ovxcRecordSwitch::kOn)
    {
        // The network's constants that do not move with the knob stand here as plain numbers. The
        // switch mainly moves the treble lift of filter 3: at x = 0.5 it is 4.23 dB from 2206.65
        // Hz with brite on, and 4.56 dB from 6179.69 Hz with it off.
        snd3OstrelShelf(rythmFilter(1), true, this->rate(), 3698.73f, -1.67f, interpolateBreakpoints(kR3, x));
        snd3OstrelShelf(rythmFilter(2), false, this->rate(), 189.61f, interpolateBreakpoints(kR5, x));
        snd3OstrelShelf(rythmFilter(3), true, this->rate(), interpolateBreakpoints(kR6, x), interpolateBreakpoints(kR7, x));
    }
    else
    {
        snd3OstrelShelf(rythmFilter(1), true, this->rate(), 3698.73f, interpolateBreakpoints(kR9, x),
                        interpolateBreakpoints(kR10, x));
        snd3OstrelShelf(rythmFilter(2), false, this->rate(), 148.93f, interpolateBreakpoints(kR12, x));
        snd3OstrelShelf(rythmFilter(3), true, this->rate(), interpolateBreakpoints(kR13, x),
                        interpolateBreakpoints(kR14, x), 0.0f);
    }
    // The 5 Hz high-pass is the same for both switch positions, and processBlock runs it as the
    // fourth filter of this channel.
    rythmFilter(4).initHighPass(tFLOAT(this->rate()), tFLOAT(5), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelPK12<tFLOAT, tQUALITYMODE>::updateMasterFilters()
{
    const OstrelPresetBlock& b = this->m_preset;
    const float level = interpolateBreakpoints(kMasterDb, Base::position(b.master));
    // The difference in double precision: the knob at 10 gives one single-precision step below 1.
    const double db = static_cast<double>(level) - 70.57;
    // The table is taken relative to its top value, so full turn gives a gain of about 1. At half
    // turn 62.20 - 70.57 = -8.37, and exp(-8.37 / 8.656) is about 0.38. A difference equal to
    // ovxSilenceDb gives exactly 0 instead of a tiny remainder.
    this->masterGain =
        level - 70.57f == ovxSilenceDb ? tFLOAT(0) : tFLOAT(std::exp(static_cast<float>(db / 8.656)));

    // All three filters are reset first because the drive voicings leave filter 3 undesigned.
    // Without this, a change from rhythm to drive would keep the rhythm channel's low shelf in the
    // path.
    for (int n = 1; n <= 3; ++n)
        masterFilter(n).setDefaults(false);
    const bool thick = b.midPullThick == ovxcRecordSwitch::kOn;
    const bool rhythm = b.channel == ovxcRecordSwitch::kOn;
    // The voicing depends on the channel as well as on the thick switch, so these filters have to
    // be designed again when either changes, not just when the master knob moves.
    const MasterVoicing& v = rhythm ? (thick ? kThickRhythm : kRhythm) : (thick ? kThickDrive : kDrive);
    snd3OstrelShelf(masterFilter(1), true, this->rate(), v.hz1, v.db1, v.level1);
    snd3OstrelShelf(masterFilter(2), v.high2, this->rate(), v.hz2, v.db2);
    if (v.hz3 > 0.0f)
        snd3OstrelShelf(masterFilter(3), false, this->rate(), v.hz3, v.db3);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelPK12<tFLOAT, tQUALITYMODE>::designFixedFilters()
{
    // These four filters depend on the sample rate alone and need a new design only when it
    // changes.
    Filter* f = this->filters;
    snd3OstrelShelf(f[kPostV2aFilter], true, this->rate(), 1746.2f, -5.581f, 0.452f);
    snd3OstrelShelf(f[kPreLtpFilter1], true, this->rate(), 7780.0f, -2.644f, 4.161f);
    snd3OstrelShelf(f[kPreLtpFilter2], false, this->rate(), 205.0f, -0.856f);
    snd3OstrelShelf(f[kLtpCouplingFilter], false, this->rate(), 76.3f, 5.631f, 2.118f);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelPK12<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    Filter* f = this->filters;
    const bool rhythm = this->rythmChannel;
    const tFLOAT one = tFLOAT(1);
    const tFLOAT outputFactor = this->outputLevel * tFLOAT(kOutputFactor);
    // The channel's input stages and filters before V2A and its grid side run at full supply, a run
    // ahead of the rest.
    const auto head = [&](tFLOAT x, int, int c) {
        x = this->signalIO.processInput(x, c);
        x = snd3AmpInputStage(this->v1a, x, c);
        if (rhythm)
        {
            // The rhythm channel goes from V1A through its four filters straight to V2A and skips
            // V1B. The loop relies on the four filters having consecutive indices.
            for (int n = kRythmFilter1; n < kRythmFilter1 + 4; ++n)
                x = f[n].processFirstOrder(x, c);
        }
        else
        {
            for (int n = kDriveFilter1; n < kDriveFilter1 + 3; ++n)
                x = f[n].processFirstOrder(x, c);
            x = snd3AmpHold(this->v1b.process(x, one, c));
            x = f[kDriveFilter1 + 3].processFirstOrder(x, c);
        }
        // V2A is computed in two steps. Its grid side does not need the supply and can run ahead,
        // while processFromGrid takes the supply level of the sample in hand.
        return this->v2a.gridStep(x, c);
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT x, int, int c) {
        // The levels are read before powerTail runs for this sample, so they reflect earlier
        // samples.
        const tFLOAT s1 = this->powerSupply.nodeLevel(1, c);
        const tFLOAT s2 = this->powerSupply.nodeLevel(2, c);
        x = snd3AmpHold(this->v2a.processFromGrid(x, s2, c));
        x = f[kPostV2aFilter].processFirstOrder(x, c);
        x = this->tonestack.process(x, c) * this->masterGain;
        // One loop covers the three master filters and both filters before the inverter, so their
        // indices have to stay in one unbroken run.
        for (int n = kMasterFilter1; n <= kPreLtpFilter2; ++n)
            x = f[n].processFirstOrder(x, c);
        // The feedback is kept per channel and joins at the inverter's input. It depends on
        // earlier output, so this stage cannot move into the part that runs ahead.
        const tFLOAT p = snd3AmpHold(this->ltpPositive.process(x + this->feedbackSignal[c], s1, c));
        // The negative half is fed from the positive half's output through the coupling filter, so
        // the positive half has to be computed first.
        const tFLOAT coupled = f[kLtpCouplingFilter].processFirstOrder(p, c) * tFLOAT(kLtpNegativeFactor);
        const tFLOAT n = snd3AmpHold(this->ltpNegative.process(coupled, s1, c));
        // The output tubes run at full supply here; of the tubes, only V2A and the two inverter
        // halves follow the supply levels.
        const tFLOAT y = snd3AmpHold(this->outputStage.processPushPull(p, n, one, c));
        return this->powerTail(y, c, one) * outputFactor;
    });
}

void amp_ostrelPK12_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_ostrelPK12", amp_ostrelPK12, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_ostrelPK12", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
OVX_SUITE_PARAMETER_EXCLUSION("amp_ostrelPK12", OVX_PARAM_AMP_OUTPUT_OLD, kSnd3OstrelOutputSweepReason);
OVX_SUITE_PARAMETER_EXCLUSION("amp_ostrelPK12", OVX_PARAM_AMP_OUTPUT, kSnd3OstrelOutputSweepReason);

// Only these two variants are built from the template bodies in this source file, so another
// precision or quality needs its own line here.
template class amp_ostrelPK12<float, 0>;
template class amp_ostrelPK12<double, 1>;
