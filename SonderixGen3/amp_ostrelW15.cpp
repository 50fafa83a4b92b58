/*
 * Models a two-channel tube amp head whose knobs act through shelf filters, designed from tables
 * over the knob position. The tables are read only when filters or the master gain are computed;
 * processBlock just runs the finished filters and the tube stages. A sample passes the input
 * triode, the rhythm or the drive network, V2A, the tone stack and the master voicing, then the
 * phase splitter and the push-pull output, where feedback and supply levels tie it to earlier
 * samples. The inherited filter bank is the state shared by the design methods and processBlock,
 * addressed through the header's index constants.
 */
#include "amp_ostrelW15.h"

#include "ovxStoredRecords.h"
#include "ovxTrace.h"
#include "ovxSuiteExclusions.h"
#include "ovxcGenericNative.h"
#include "ovxcTapers.h"

#include <cmath>
#include <limits>

namespace
{
// Marks a table entry without a number of its own. NaN is unequal even to itself, so a reader has
// to test for it with isnan and not with ==.
constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();

// Filled by position, so the order has to follow snd3OstrelDefaults. In the tube rows, Ck is kKeep
// exactly where the last flag says there is no Ck.
const snd3OstrelDefaults kDefaults = {
    6.0f, 2.0f, 7.0f, false,  // drive, rythm, master, brite
    5.0f, 4.0f, 6.0f, 27,     // bass, middle, treble, tone stack "Ostrel W15"
    14,                       // 6V6GT output pair
    {
        // coupling Hz, supply V, Rk kOhm, Ck uF, Rp kOhm, Rg kOhm, no Ck
        {1.0f, 390.0f, 2.7f, kKeep, 220.0f, 10.0f, true},      // V1a
        {11.0f, 390.0f, 4.7f, 0.68f, 220.0f, 10.0f, false},    // V1b
        {kKeep, 420.0f, 0.82f, 0.68f, 100.0f, 333.0f, false},  // V2a
        {31.0f, 450.0f, 0.94f, kKeep, 100.0f, 115.0f, true},   // LTP (Positive input)
        {27.0f, 450.0f, 0.94f, kKeep, 27.0f, 10.0f, true},     // LTP (Negative input)
        {kKeep, 490.0f, 0.5f, 100.0f, kKeep, 1.5f, false},     // Output stage
    },
};

// The Drive network's tables at x = 0.01, 0.25, 0.5, 0.75 and 1.
constexpr float kDrivePoints[] = {0.01f, 0.25f, 0.5f, 0.75f, 1.0f};
struct Curve
{
    // y[i] belongs to kDrivePoints[i]; there is no point at x = 0.
    float y[5];
    float at(float x) const
    {
        // Alternating x and y, as interpolateBreakpoints reads them, with the count given in
        // pairs: for kDrive1Level the table begins 0.01, -25.178, 0.25, -19.424.
        float table[10];
        for (int i = 0; i < 5; ++i)
        {
            table[2 * i] = kDrivePoints[i];
            table[2 * i + 1] = y[i];
        }
        return interpolateBreakpoints(table, 5, x);
    }
};
// The number in a name is that of the drive filter it designs. Levels 1 and 3 carry the gain:
// together -73.7 dB at x = 0.01 and -20.7 dB at x = 1, a span of about 53 dB split around V1b.
constexpr Curve kDrive1Hz = {{13300.9f, 13644.5f, 13132.3f, 11412.8f, 9917.7f}};
constexpr Curve kDrive1Db = {{-9.68f, -19.017f, -23.186f, -23.186f, -22.881f}};
constexpr Curve kDrive1Level = {{-25.178f, -19.424f, -16.169f, -14.136f, -12.407f}};
constexpr Curve kDrive2Hz = {{111.3f, 111.3f, 128.0f, 119.4f, 134.7f}};
constexpr Curve kDrive2Db = {{-3.006f, -3.051f, -3.051f, -3.254f, -3.559f}};
constexpr Curve kDrive3Hz = {{563.18f, 563.18f, 563.18f, 578.83f, 578.83f}};
constexpr Curve kDrive3Db = {{-1.45f, -2.26f, -2.26f, -1.75f, -2.19f}};
constexpr Curve kDrive3Level = {{-48.55f, -20.26f, -14.24f, -10.96f, -8.32f}};
constexpr Curve kDrive4Hz = {{7023.41f, 4315.61f, 2971.21f, 3169.12f, 2447.64f}};
constexpr Curve kDrive4Db = {{-5.01f, -4.49f, -4.49f, -5.6f, -4.27f}};
constexpr Curve kDrive5Db = {{-3.23f, -4.34f, -4.34f, -4.34f, -4.34f}};

// The Rythm network on the same points; the volume shelves' levels also at x = 0.
constexpr Curve kBrite3Hz = {{5436.68f, 4315.61f, 4782.36f, 8617.62f, 8617.62f}};
// The treble lift fades as the volume rises, from 15.6 dB near the bottom to none at full.
constexpr Curve kBrite3Db = {{15.6f, 8.03f, 4.39f, 1.81f, 0.0f}};
constexpr Curve kPlain1Db = {{-0.71f, -0.71f, -0.71f, -0.86f, -0.86f}};
constexpr Curve kPlain2Db = {{-0.34f, -0.34f, -0.34f, -0.26f, -0.26f}};
// Pairs of knob position and dB. With brite on, the bottom of the knob lets about 40 dB more
// through than in kPlainVolume (-58.8 against -98.54).
constexpr float kBriteVolume[] = {0.0f, -58.8f, 0.01f, -38.71f, 0.25f, -11.78f, 0.5f, -6.5f, 0.75f, -3.39f, 1.0f, -1.09f};
constexpr float kPlainVolume[] = {0.0f,  -98.54f, 0.01f, -38.54f, 0.25f, -11.56f,
                                  0.5f,  -6.28f,  0.75f, -3.13f,  1.0f,  -0.75f};

// The Master volume in dB over the tapered knob.
constexpr float kMasterDb[] = {0.0f,  -100.0f, 0.01f, 18.0f, 0.05f, 31.3f, 0.1f,  36.0f,
                               0.25f, 41.5f,   0.5f,  45.2f, 0.75f, 48.3f, 1.0f,  51.76f};

// The Master voicing of each channel and mid-pull/thick combination: three shelves, high or low,
// each with its corner, gain and output level.
struct Shelf
{
    // True for a high shelf, false for a low one.
    bool high;
    float hz, db, level;
};
struct MasterVoicing
{
    Shelf shelves[3];
};
constexpr MasterVoicing kThickRhythm = {{{true, 5099.1f, 9.458f, 0.651f}, {true, 235.2f, 1.369f, 0.0f},
                                         {false, 20.2f, -5.379f, 0.0f}}};
constexpr MasterVoicing kRhythm = {{{true, 3995.4f, 18.0f, -4.367f}, {true, 132.4f, -0.559f, 0.0f},
                                    {false, 20.2f, -0.782f, 0.0f}}};
constexpr MasterVoicing kDrive = {{{false, 103.6f, 1.093f, -10.385f}, {false, 46.8f, 1.716f, -0.745f},
                                   {true, 769.6f, 0.627f, 0.0f}}};
// Shares its first shelf with kDrive; only the second and third differ.
constexpr MasterVoicing kThickDrive = {{{false, 103.6f, 1.093f, -10.385f}, {true, 4152.5f, -3.451f, 0.0f},
                                        {false, 17.8f, 3.0f, 0.0f}}};

constexpr double kOutputFactor = 5.65;
constexpr double kLtpPositiveFactor = 0.9012487;
// The splitter's negative half is driven by the scaled output of the positive half, divided by
// this.
constexpr double kLtpNegativeDivisor = 23.0;
constexpr double kPushPullNegativeFactor = 1.4983187097492716;
}  // namespace

// Base gets the first index of each knob-driven group and the feedback filter's index. The groups
// are runs of five drive, three rhythm and three master filters, so renumbering the enum must keep
// each run unbroken.
template <typename tFLOAT, int tQUALITYMODE>
amp_ostrelW15<tFLOAT, tQUALITYMODE>::amp_ostrelW15(Sn_miscNativeAccess* engine)
    : Base(engine, "amp_ostrelW15", {kDriveFilter1, kRythmFilter1, kMasterFilter1, kFeedbackFilter})
{
    // A virtual call from Base's constructor would not reach this class's override, so the
    // defaults are written here, once Base is built.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelW15<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    snd3OstrelWriteDefaults(this->m_preset, kDefaults);
}

// Redesigns all five drive shelves from the one knob. Filters 1 and 2 sit before V1b and shape
// what it distorts; 3 to 5 sit after it.
template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelW15<tFLOAT, tQUALITYMODE>::driveStep()
{
    const float x = Base::position(this->m_preset.drive);
    const float fs = this->rate();
    snd3OstrelShelf(driveFilter(1), true, fs, kDrive1Hz.at(x), kDrive1Db.at(x), kDrive1Level.at(x));
    snd3OstrelShelf(driveFilter(2), false, this->rate(), kDrive2Hz.at(x), kDrive2Db.at(x));
    snd3OstrelShelf(driveFilter(3), true, this->rate(), kDrive3Hz.at(x), kDrive3Db.at(x), kDrive3Level.at(x));
    snd3OstrelShelf(driveFilter(4), true, this->rate(), kDrive4Hz.at(x), kDrive4Db.at(x));
    snd3OstrelShelf(driveFilter(5), false, this->rate(), 45.62f, kDrive5Db.at(x));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelW15<tFLOAT, tQUALITYMODE>::updateRythmFilters()
{
    const float x = Base::position(this->m_preset.rythm);
    if (this->m_preset.brite == ovxcRecordSwitch::kOn)
    {
        // The first shelf's output level is the volume control itself; the other two only shape
        // the tone.
        snd3OstrelShelf(rythmFilter(1), true, this->rate(), 208.17f, -0.63f, interpolateBreakpoints(kBriteVolume, x));
        snd3OstrelShelf(rythmFilter(2), true, this->rate(), 2122.41f, -0.19f);
        snd3OstrelShelf(rythmFilter(3), true, this->rate(), kBrite3Hz.at(x), kBrite3Db.at(x));
    }
    else
    {
        snd3OstrelShelf(rythmFilter(1), true, this->rate(), 130.21f, kPlain1Db.at(x),
                        interpolateBreakpoints(kPlainVolume, x));
        snd3OstrelShelf(rythmFilter(2), true, this->rate(), 1473.41f, kPlain2Db.at(x));
        // processBlock runs three rhythm filters whatever the switch says, so the brite shelf
        // designed earlier would stay in the path without this reset.
        rythmFilter(3).setDefaults(false);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelW15<tFLOAT, tQUALITYMODE>::updateMasterFilters()
{
    const OstrelPresetBlock& b = this->m_preset;
    const bool thick = b.midPullThick == ovxcRecordSwitch::kOn;
    const bool rhythm = b.channel == ovxcRecordSwitch::kOn;
    // The channel and the thick switch together pick one of four voicings, so a change of either
    // calls for this method again.
    const MasterVoicing& v = rhythm ? (thick ? kThickRhythm : kRhythm) : (thick ? kThickDrive : kDrive);
    for (int n = 0; n < 3; ++n)
    {
        const Shelf& s = v.shelves[n];
        snd3OstrelShelf(masterFilter(n + 1), s.high, this->rate(), s.hz, s.db);
        if (s.level != 0.0f)
            masterFilter(n + 1).setLevelDb(tFLOAT(s.level));
    }
    // Keeps the taper's input within the knob's travel, whatever the stored value is.
    const float t = ovxcClampValue(Base::position(b.master), 0.0f, 1.0f);
    const float level = interpolateBreakpoints(kMasterDb, logTaper(t, 0.15f));
    // Turns dB into a linear factor. The table's top value of 51.76 dB becomes -6.51 dB, a gain of
    // exp(-6.51 / 8.656), or about 0.47.
    this->masterGain = tFLOAT(std::exp(static_cast<float>((static_cast<double>(level) - 51.76 - 6.51) / 8.656)));
}

// These filters depend on the sample rate but on no knob, so they need designing again only when
// the rate changes.
template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelW15<tFLOAT, tQUALITYMODE>::designFixedFilters()
{
    Filter* f = this->filters;
    f[kPreLtpFilter1].setDefaults(false);
    f[kPreLtpFilter2].setDefaults(false);
    f[kUnused].setDefaults(false);
    snd3OstrelShelf(f[kDriveInputShelf], true, this->rate(), 15.0f, -1.1f);
    snd3OstrelShelf(f[kPostV2aFilter1], true, this->rate(), 2178.2f, -3.006f, 1.475f);
    snd3OstrelShelf(f[kPostV2aFilter2], false, this->rate(), 167.0f, -1.227f);
    // This boost and the cut after it leave a broad hump between the two corners: well above 3.8
    // kHz the shelves net 18 - 21.915, about -3.9 dB, against the low bass.
    snd3OstrelShelf(f[kPreLtpFilter1], true, this->rate(), 90.9f, 18.0f, 6.0f);
    snd3OstrelShelf(f[kPreLtpFilter2], true, this->rate(), 3844.2f, -21.915f);
    f[kRythmHighPass].initHighPass(tFLOAT(this->rate()), tFLOAT(12), tFLOAT(0.5f));
    f[kDriveHighPass].initHighPass(tFLOAT(this->rate()), tFLOAT(93), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_ostrelW15<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    Filter* f = this->filters;
    // Read once, so a whole block runs through one channel.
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
            x = f[kRythmHighPass].processFirstOrder(x, c);
            for (int n = kRythmFilter1; n < kRythmFilter1 + 3; ++n)
                x = f[n].processFirstOrder(x, c);
        }
        else
        {
            x = f[kDriveHighPass].processFirstOrder(x, c);
            x = f[kDriveInputShelf].processFirstOrder(x, c);
            x = f[kDriveFilter1].processFirstOrder(x, c);
            x = f[kDriveFilter1 + 1].processFirstOrder(x, c);
            // V1b works at full supply because this part runs ahead of the samples that will set
            // the sag. Nothing in head may read feedbackSignal or the supply levels.
            x = snd3AmpHold(this->v1b.process(x, one, c));
            for (int n = kDriveFilter1 + 2; n < kDriveFilter1 + 5; ++n)
                x = f[n].processFirstOrder(x, c);
        }
        // Only the grid half of V2A; processFromGrid completes the stage for the same sample
        // below.
        return this->v2a.gridStep(x, c);
    };
    snd3ForEachSampleAhead(buffers, frames, channelCount, head, [&](tFLOAT x, int, int c) {
        // Taken before powerTail ends the sample, so its stages share one set of levels: node 0
        // for the output stage and tail, 1 for the splitter, 2 for V2A.
        const tFLOAT s0 = this->powerSupply.nodeLevel(0, c);
        const tFLOAT s1 = this->powerSupply.nodeLevel(1, c);
        const tFLOAT s2 = this->powerSupply.nodeLevel(2, c);
        x = snd3AmpHold(this->v2a.processFromGrid(x, s2, c));
        x = f[kPostV2aFilter2].processFirstOrder(f[kPostV2aFilter1].processFirstOrder(x, c), c);
        x = this->tonestack.process(x, c) * this->masterGain;
        // Five filters in one run, the three master shelves and then the two before the splitter;
        // this relies on indices 13 to 17 being adjacent.
        for (int n = kMasterFilter1; n <= kPreLtpFilter2; ++n)
            x = f[n].processFirstOrder(x, c);
        const tFLOAT p =
            snd3AmpHold(this->ltpPositive.process(x + this->feedbackSignal[c], s1, c)) * tFLOAT(kLtpPositiveFactor);
        const tFLOAT n = snd3AmpHold(this->ltpNegative.process(p / tFLOAT(kLtpNegativeDivisor), s1, c));
        const tFLOAT y =
            snd3AmpHold(this->outputStage.processPushPull(p, n * tFLOAT(kPushPullNegativeFactor), s0, c));
        return this->powerTail(y, c, s0) * outputFactor;
    });
}

// The tube records are named as a whole member, the records below by their byte offset in the
// preset block.
OVX_STORED_RECORDS("amp_ostrelW15", ovxStoredRecordKind::tube, OstrelPresetBlock, tubeRecords);
OVX_STORED_RECORD("amp_ostrelW15", ovxStoredRecordKind::transformer, offsetof(OstrelPresetBlock, transformerRecord));
OVX_STORED_RECORD("amp_ostrelW15", ovxStoredRecordKind::tonestack, offsetof(OstrelPresetBlock, tonestackRecord));
OVX_STORED_RECORD("amp_ostrelW15", ovxStoredRecordKind::feedback, offsetof(OstrelPresetBlock, nfb));
OVX_STORED_RECORD("amp_ostrelW15", ovxStoredRecordKind::signal, offsetof(OstrelPresetBlock, signalIORecord));

void amp_ostrelW15_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_ostrelW15", amp_ostrelW15, OVX_CATEGORY_AMPS);
}

OVX_SUITE_EXCLUSION("amp_ostrelW15", ovxSuiteCheck::hostilePresets, kSnd3AmpHostileBlocksReason);
OVX_SUITE_PARAMETER_EXCLUSION("amp_ostrelW15", OVX_PARAM_AMP_OUTPUT_OLD, kSnd3OstrelOutputSweepReason);
OVX_SUITE_PARAMETER_EXCLUSION("amp_ostrelW15", OVX_PARAM_AMP_OUTPUT, kSnd3OstrelOutputSweepReason);

// The member templates are defined in this source file, so other units can link only against the
// combinations instantiated here.
template class amp_ostrelW15<float, 0>;
template class amp_ostrelW15<double, 1>;
