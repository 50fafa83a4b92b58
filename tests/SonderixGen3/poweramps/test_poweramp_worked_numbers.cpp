// The worked numbers of the power amps in one table, in both builds: output gains (each model's
// offset, the drive's share in the compressor-fed models, the held stock range), drive mappings,
// feedback gains (unity-gain stages, a silent coefficient, an inverted one) and the presence
// networks at the two ends of their pots.

#include "power_01.h"
#include "power_02.h"
#include "power_03.h"
#include "power_04.h"
#include "power_05.h"
#include "power_06.h"
#include "power_velkorGlowcrest.h"
#include "power_velkorHeron25.h"
#include "power_velkorTorrent.h"
#include "poweramp_test_support.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace poweramp_test;

namespace
{
// Supplies nothing but the sample type. The single test below keeps nine prepared modules side by
// side and walks one table of rows over them, so it is the modules, not the fixture, that carry
// state from one row to the next.
template <typename T>
class PowerAmpWorkedNumbers : public ::testing::Test
{
};
TYPED_TEST_SUITE(PowerAmpWorkedNumbers, ovxSampleTypes);

// One check: a label for the failure message, the expected number, and a function that produces
// the actual one. The function runs when the table is walked, not when it is built, so a row may
// change a module before it reads.
struct Row
{
    const char* what;
    double expected;
    // An absolute distance, not a relative one; 0.0 demands the exact value.
    double tolerance;
    std::function<double()> actual;
};

// The divisor is 8.656 and not the exact 20 / ln 10 = 8.6859, so 20 dB gives about 10.08 instead
// of 10. Expected values worked out with the exact decibel formula would miss the tighter
// tolerances.
double dbGain(double db) { return std::exp(db / 8.656); }

// The tube records of a block with their unity-gain switch on: every stage's gain counts as 1.
template <typename tBLOCK>
void unityGains(tBLOCK& b)
{
    // Takes any block that has these three records. It has to run before a preparation, as the
    // edit step of `reprepared` does, because the feedback gains are worked out there.
    b.ltpPositiveTube.unityGain = true;
    b.ltpNegativeTube.unityGain = true;
    b.outputTube.unityGain = true;
}
}  // namespace

TYPED_TEST(PowerAmpWorkedNumbers, Table)
{
    using T = TypeParam;
    constexpr int q = ovxQualityMode<T>;
    Rig<T> rig(48000.0f);
    // power_01 starts at drive 3: 1 - ln(1 + 5 x 0.7) / ln 6 = 1 - 1.5041 / 1.7918 = 0.16056, and
    // the output gain is e^(-35 / 8.656) = 0.017537. More drive therefore lowers the output gain.
    auto p1 = prepared<power_01<T, q>>(rig, "power_01");
    // power_02 starts at drive 2, which gives 1 - ln 5 / ln 6 = 0.10176. Half the drive counts
    // against the output, -34 - 1 = -35, so its default output gain equals that of power_01.
    auto p2 = prepared<power_02<T, q>>(rig, "power_02");
    // In power_03 a level of 40 would give a gain of 1, but it is held at 32, which leaves e^(-8 /
    // 8.656) = 0.397. With unity-gain stages the feedback is 1.8 / (1 x (1 + 1)) = 0.9, and a NaN
    // drive counts as 0.5, so the input gain is 0.05.
    auto p3 = prepared<power_03<T, q>>(rig, "power_03");
    // power_04 divides by two stage gains, not three, so unity gains leave the full 0.45. The
    // drive of 1e-40 lies below the smallest normal float, about 1.18e-38, and must come out as
    // exactly 0.
    auto p4 = prepared<power_04<T, q>>(rig, "power_04");
    // In power_05 a level of 39 is held at 32, leaving 32 - 39 = -7 in the exponent. At presence
    // 10 the filtered share is 25000 / 29700 = 0.8418, not 1, while the direct share falls to 0.
    auto p5 = prepared<power_05<T, q>>(rig, "power_05");
    // The input gain of power_06 is 100 times m_mix, which is why its rows multiply by 100: drive
    // 0 gives a mix of 0.01, drive 7 gives 10^1.4 / 100 = 0.2512 and drive 10 gives 1.
    auto p6 = prepared<power_06<T, q>>(rig, "power_06");
    auto torrent = prepared<power_velkorTorrent<T, q>>(rig, "power_velkorTorrent");
    // A NaN level counts as 0.5 here: e^((0.5 - 16) / 8.656) = 0.1668, against 0.1575 at 0 dB.
    auto glowcrest = prepared<power_velkorGlowcrest<T, q>>(rig, "power_velkorGlowcrest");
    // The 32 dB row gives e^((32 - 20) / 8.656) = e^1.3863, almost exactly 4.
    auto heron = prepared<power_velkorHeron25<T, q>>(rig, "power_velkorHeron25");
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Sets parameters, then reads a value.
    auto after = [](std::function<void()> set, std::function<double()> read) {
        // Both functions are copied into the returned one, so the row stays valid after this call.
        // Nothing is undone afterwards: the parameter keeps its new value for the rows that
        // follow.
        return [set, read] {
            set();
            return read();
        };
    };
    // Writes into the block, prepares again, then reads a value.
    auto reprepared = [](auto& module, std::function<void()> edit, std::function<double()> read) {
        // The module is captured by reference, so it must outlive the table; `edit` and `read` are
        // copied.
        return [&module, edit, read] {
            module->unprepare();
            edit();
            module->prepare();
            // Read before the block is reset, since the preparation below works the numbers out
            // again.
            const double value = read();
            // The null block undoes the edit, and the preparation after it brings the derived
            // gains back in line. Later rows rely on this: the Glowcrest texture row expects 8
            // right after a row that set the feedback coefficient to 0.
            module->setPresetBlock(nullptr, 0);
            module->unprepare();
            module->prepare();
            return value;
        };
    };
    // Calling this changes nothing yet; it returns the function that sets the value. That is why a
    // row which combines two of them needs the second pair of parentheses, as in drive(p1,
    // 0.0f)().
    auto drive = [](auto& m, float v) { return [&m, v] { m->setFloat(OVX_PARAM_POWER_DRIVE, v); }; };
    auto level = [](auto& m, float v) { return [&m, v] { m->setFloat(OVX_PARAM_POWER_OUTPUT, v); }; };
    auto presence = [](auto& m, float v) { return [&m, v] { m->setFloat(OVX_PARAM_POWER_PRESENCE, v); }; };
    // The gains of the three tube stages a feedback loop divides by, in single precision.
    auto loopOf = [](auto& stage) {
        // Multiplying a feedback gain by this product cancels its divisor, so the Torrent row can
        // expect 0.9 x 4.02 = 3.618 without knowing the tubes' gains.
        return double(float(stage.outputStage.getGain()) *
                      float(stage.ltpPositive.getGain() + stage.ltpNegative.getGain()));
    };

    // The order of the rows matters. A row without `after` or `reprepared` reads whatever the rows
    // above left behind: the output gain at drive 0 is right only because the row before it set
    // the drive to 0. Rows for the defaults must come before the first change to their module.
    const std::vector<Row> rows = {
        // power_01: drive curve 1 - ln(1 + 5 (1 - d/10)) / ln 6, output e^((a - 32 - d) / 8.656).
        {"01 output gain at the defaults", 0.017537, 1e-6, [&] { return double(p1->outputGain); }},
        {"01 drive gain at 3", 0.16056, 1e-5, [&] { return double(p1->driveGain); }},
        {"01 drive gain at 0", 0.0, 1e-7, after(drive(p1, 0.0f), [&] { return double(p1->driveGain); })},
        {"01 output gain at drive 0", dbGain(-32.0), 1e-6, [&] { return double(p1->outputGain); }},
        {"01 drive gain at 5", 0.30082, 1e-5, after(drive(p1, 5.0f), [&] { return double(p1->driveGain); })},
        {"01 drive gain at 10", 1.0, 1e-6, after(drive(p1, 10.0f), [&] { return double(p1->driveGain); })},
        {"01 output gain at drive 10", 0.0078118, 1e-6, [&] { return double(p1->outputGain); }},
        {"01 output gain at level 32, drive 0", 1.0, 1e-6,
         after([&] { drive(p1, 0.0f)(); level(p1, 32.0f)(); }, [&] { return double(p1->outputGain); })},
        {"01 a NaN drive counts as 0.5", 1.0 - std::log(1.0 + 5.0 * 0.95) / std::log(6.0), 1e-6,
         after(drive(p1, nan), [&] { return double(p1->driveGain); })},
        {"01 output gain follows a NaN drive as 0.5", dbGain(-0.5), 1e-6, [&] { return double(p1->outputGain); }},
        {"01 drive beyond its knob is held at 10", 1.0, 1e-6, after(drive(p1, 50.0f), [&] { return double(p1->driveGain); })},
        {"01 supply's voltage ratio in the tube records", 0.95, 1e-7,
         [&] { return double(p1->presetBlock().outputTube.secondSupplyFactor); }},

        // power_02: the same curve with d / 10, output e^((v - 34 - d/2) / 8.656).
        {"02 output gain at the defaults", 0.017537, 1e-6, [&] { return double(p2->outputGain); }},
        {"02 drive factor at 2", 0.10176, 1e-5, [&] { return double(p2->driveFactor); }},
        {"02 drive factor at 7.5", 0.54741, 1e-5, after(drive(p2, 7.5f), [&] { return double(p2->driveFactor); })},
        {"02 drive factor at 10", 1.0, 1e-6, after(drive(p2, 10.0f), [&] { return double(p2->driveFactor); })},
        {"02 output gain at drive 10", dbGain(-39.0), 1e-7, [&] { return double(p2->outputGain); }},
        {"02 output gain at drive 0", dbGain(-34.0), 1e-7, after(drive(p2, 0.0f), [&] { return double(p2->outputGain); })},

        // power_03: e^((x - 40) / 8.656), input gain 0.1 drive, feedback 1.8 / (gOut (gPos + gNeg)).
        {"03 output gain at 0 dB", 0.00984, 1e-5, [&] { return double(p3->outputGain); }},
        {"03 level 40 is held at the stock range's 32", dbGain(-8.0), 1e-6,
         after(level(p3, 40.0f), [&] { return double(p3->outputGain); })},
        {"03 input gain at drive 10", 1.0, 1e-6, [&] { return double(p3->inputGain); }},
        {"03 input gain at a NaN drive", 0.05, 1e-7, after(drive(p3, nan), [&] { return double(p3->inputGain); })},
        {"03 feedback gain with unity-gain stages", 0.9, 1e-6,
         reprepared(p3, [&] { unityGains(const_cast<Power03PresetBlock&>(p3->presetBlock())); },
                    [&] { return double(p3->stage.feedbackGain); })},
        {"03 no feedback with a coefficient of 0", 0.0, 0.0,
         reprepared(p3, [&] { const_cast<Power03PresetBlock&>(p3->presetBlock()).feedbackAmount = 0.0f; },
                    [&] { return double(p3->stage.feedbackGain); })},
        {"03 presence 10: half of the feedback through the capacitor", 0.0, 1e-6,
         after(presence(p3, 10.0f), [&] { return double(p3->feedbackNetwork.m_lowerRatio) - 0.5; })},

        // power_04: e^((v - 36) / 8.656), input gain 0.1 drive, feedback 0.45 / (gOut gPos).
        {"04 output gain at 0 dB", 0.01562, 1e-5, [&] { return double(p4->outputGain); }},
        {"04 input gain at drive 5", 0.5, 1e-7, [&] { return double(p4->inputGain); }},
        {"04 a denormal drive gives input gain 0", 0.0, 0.0, after(drive(p4, 1e-40f), [&] { return double(p4->inputGain); })},
        {"04 feedback gain with unity-gain stages", 0.45, 1e-6,
         reprepared(p4, [&] { unityGains(const_cast<Power04PresetBlock&>(p4->presetBlock())); },
                    [&] { return double(p4->stage.feedbackGain); })},
        {"04 an inverted coefficient inverts the feedback", -0.45 * 2.0, 1e-6,
         reprepared(p4,
                    [&] {
                        // Bound as a reference, because a plain auto would copy the block and the
                        // edits would be lost.
                        auto& b = const_cast<Power04PresetBlock&>(p4->presetBlock());
                        unityGains(b);
                        // With both stage gains at 1 the coefficient just scales the 0.45: -2 x
                        // 0.45 = -0.9, sign included.
                        b.feedbackAmount = -2.0f;
                    },
                    [&] { return double(p4->stage.feedbackGain); })},

        // power_05: e^((L - 39) / 8.656), input 4 drive, feedback 1.8 / (gOut gIn), a linear presence pot.
        {"05 output gain at 0 dB", 0.011, 1e-4, [&] { return double(p5->outputGain); }},
        {"05 level 39 is held at the stock range's 32", dbGain(-7.0), 1e-6,
         after(level(p5, 39.0f), [&] { return double(p5->outputGain); })},
        {"05 feedback gain with unity-gain stages", 1.8, 1e-6,
         reprepared(p5, [&] { unityGains(const_cast<Power05PresetBlock&>(p5->presetBlock())); },
                    [&] { return double(p5->stage.feedbackGain); })},
        {"05 presence 0: no filtered feedback", 0.0, 0.0, [&] { return double(p5->presenceSplit.m_lowerRatio); }},
        {"05 presence 10: no direct feedback", 0.0, 1e-6,
         after(presence(p5, 10.0f), [&] { return double(p5->presenceSplit.m_upperRatio); })},
        {"05 presence 10: the filtered share 25k / 29.7k", 25000.0 / 29700.0, 1e-6,
         [&] { return double(p5->presenceSplit.m_lowerRatio); }},

        // power_06: e^((v - 30) / 8.656), a log drive pot (input x 10^(drive / 5)), feedback 1.35 / (g3 (g1 + g2)).
        {"06 output gain at 0 dB", dbGain(-30.0), 1e-7, [&] { return double(p6->outputGain); }},
        {"06 output gain at 30 dB", 1.0, 1e-6, after(level(p6, 30.0f), [&] { return double(p6->outputGain); })},
        {"06 input gain at drive 7", std::pow(10.0, 7.0 / 5.0), 1e-3,
         [&] { return 100.0 * double(p6->driveSplit.m_mix); }},
        {"06 input gain at drive 0", 1.0, 1e-5, after(drive(p6, 0.0f), [&] { return 100.0 * double(p6->driveSplit.m_mix); })},
        {"06 input gain at drive 10", 100.0, 1e-4, after(drive(p6, 10.0f), [&] { return 100.0 * double(p6->driveSplit.m_mix); })},
        {"06 feedback gain with unity-gain stages", 0.675, 1e-6,
         reprepared(p6, [&] { unityGains(const_cast<Power06PresetBlock&>(p6->presetBlock())); },
                    [&] { return double(p6->stage.feedbackGain); })},
        {"06 presence 0: no filtered feedback", 0.0, 0.0, [&] { return double(p6->presenceSplit.m_lowerRatio); }},
        {"06 presence 10: no direct feedback", 0.0, 1e-6,
         after(presence(p6, 10.0f), [&] { return double(p6->presenceSplit.m_upperRatio); })},

        // Torrent: e^((x - 30) / 8.656), feedback 0.9 x 4.02 / (gOut (gPos + gNeg)).
        {"Torrent output gain at 0 dB", 0.0312, 1e-4, [&] { return double(torrent->outputGain); }},
        {"Torrent output gain at 30 dB", 1.0, 1e-6, after(level(torrent, 30.0f), [&] { return double(torrent->outputGain); })},
        {"Torrent feedback gain", 0.9 * 4.02, 1e-4, [&] { return double(torrent->stage.feedbackGain) * loopOf(torrent->stage); }},
        {"Torrent presence network takes a NaN as 0.5", 0.5, 0.0,
         after(presence(torrent, nan), [&] { return double(torrent->presenceNetwork.presence); })},
        {"Torrent presence circuit: first resistor", 4700.0, 0.0, [&] { return double(torrent->presenceNetwork.presenceResistance); }},
        {"Torrent presence circuit: presence capacitor", 1.33e-7, 1e-12,
         [&] { return double(torrent->presenceNetwork.presenceCapacitance); }},
        {"Torrent supply voltage ratio in the tube records", 0.95, 1e-7,
         [&] { return double(torrent->presetBlock().tubeLtpPositive.secondSupplyFactor); }},

        // Glowcrest: e^((v - 16) / 8.656), feedback 8 / (gC gA gB e^(6.5 / 8.656) (t + 1)).
        {"Glowcrest output gain at 0 dB", 0.1575, 1e-4, [&] { return double(glowcrest->outputGain); }},
        {"Glowcrest output gain at 16 dB", 1.0, 1e-6, after(level(glowcrest, 16.0f), [&] { return double(glowcrest->outputGain); })},
        {"Glowcrest output gain at a NaN level", 0.1668, 1e-4, after(level(glowcrest, nan), [&] { return double(glowcrest->outputGain); })},
        {"Glowcrest feedback factor", 8.0, 1e-4,
         [&] {
             // The two constants stand for the rest of the divisor: 2.1189575 is e^(6.5 / 8.656),
             // and 2 is t + 1 with a texture of 1. The product cancels and leaves 8. In the row
             // with a texture of -1, t + 1 is 0, and the factor must then be 8 itself instead of a
             // division by zero.
             return double(glowcrest->feedbackFactor) * double(float(glowcrest->outputStage.getGain()) *
                                                           float(glowcrest->stageV3A.getGain()) *
                                                           float(glowcrest->stageV3B.getGain()) * 2.1189575f * 2.0f);
         }},
        {"Glowcrest no feedback with a coefficient of 0", 0.0, 0.0,
         reprepared(glowcrest, [&] { const_cast<GlowcrestPresetBlock&>(glowcrest->presetBlock()).feedbackCoefficient = 0.0f; },
                    [&] { return double(glowcrest->feedbackFactor); })},
        {"Glowcrest a texture of -1 leaves the loop gain at 1", 8.0, 1e-6,
         reprepared(glowcrest, [&] { const_cast<GlowcrestPresetBlock&>(glowcrest->presetBlock()).texture = -1.0f; },
                    [&] { return double(glowcrest->feedbackFactor); })},
        {"Glowcrest presence circuit: second resistor", 33000.0, 0.0, [&] { return double(glowcrest->presenceNetwork.seriesResistance); }},
        {"Glowcrest presence circuit: presence capacitor", 2.2e-7, 1e-12,
         [&] { return double(glowcrest->presenceNetwork.presenceCapacitance); }},

        // Heron25: e^((v - 20) / 8.656); no feedback loop.
        {"Heron25 output gain at 0 dB", 0.09921, 1e-5, [&] { return double(heron->outputGain); }},
        {"Heron25 output gain at 20 dB", 1.0, 1e-6, after(level(heron, 20.0f), [&] { return double(heron->outputGain); })},
        {"Heron25 output gain at a NaN level", 0.10511, 1e-5, after(level(heron, nan), [&] { return double(heron->outputGain); })},
        {"Heron25 output gain at 32 dB", 4.0, 0.01, after(level(heron, 32.0f), [&] { return double(heron->outputGain); })},
    };
    // Each row's function is called once, from top to bottom. EXPECT_NEAR lets the remaining rows
    // run after a failure, and a NaN result fails because it is not within any tolerance.
    for (const Row& row : rows)
        EXPECT_NEAR(row.actual(), row.expected, row.tolerance) << row.what;
}
