// The two engines play one amp: every preamp, power amp and amp model of the catalogue, in each
// setting its review description names (every channel or voicing at its clean, middle and full gain
// setting), gets a 110 Hz sine at -42, -30 and -18 dBFS (raised by the gain setting where the
// description drives the module by its input level) in the real-time engine (single precision,
// host rate) and in the mix-down engine (double precision, four times the rate), each alone in a
// fresh engine at 48 kHz, measured after two seconds. A player switching engines, or rendering what
// they recorded live, must hear the same amp:
//   - level: the fundamentals within 1 dB of each other at -30 and -18 dBFS in;
//   - distortion: the THDs within 6 dB wherever either lies above -50 dB;
//   - quiet notes: at -42 dBFS in, the real-time floor (everything in 20 Hz .. 20 kHz but the
//     fundamental) no more than 10 dB above the mix-down engine's, or below -100 dBFS.
// A setting that cannot meet one for a reason of its model is left out beside the module's
// registration (OVX_ENGINES_EXCLUSION with the variant's name and ovxSuiteCheck::enginesLevel,
// enginesDistortion or enginesQuietFloor); its misses are then printed with the reason instead of
// failing. One test a module, so that they run in
// parallel; each prints its measurements, one line a setting and level.

#include "Snd3Catalogue.h"
#include "ovxReview.h"
#include "ovxSuiteExclusions.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace ovxReview;

constexpr double kQuietLevel = -42, kMiddleLevel = -30, kLoudLevel = -18;
constexpr double kLevelToleranceDb = 1;
constexpr double kDistortionToleranceDb = 6, kDistortionAudibleDb = -50;
constexpr double kFloorMarginDb = 10, kFloorInaudibleDb = -100;
// Two seconds from the preparation before a measurement: a player hears an amp that has been on for
// a while, and a tube stage's cathode and bias paths take a second or more to settle from theirs.
constexpr int kPlayedFor = 2 * 48000;

const std::string kDescriptions = std::string(OVX_TEST_SOURCE_DIR) + "/tools/review/desc";

// The catalogue's preamps, power amps and amp models.
std::vector<std::string> ampRangeModules()
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    std::vector<std::string> names;
    for (const MODULE_CORE_INFO& record : list)
        if (!record.name.empty() && (record.category == OVX_CATEGORY_PREAMPS || record.category == OVX_CATEGORY_POWERAMPS ||
                                     record.category == OVX_CATEGORY_AMPS))
            names.push_back(record.name.ToStdString());
    return names;
}

bool isEnginesCheck(ovxSuiteCheck check)
{
    return check == ovxSuiteCheck::enginesLevel || check == ovxSuiteCheck::enginesDistortion ||
           check == ovxSuiteCheck::enginesQuietFloor;
}

// The reason a module gives for leaving a setting (a variant) out of a check; empty when it does not.
std::string exclusionOf(const std::string& module, const std::string& variant, ovxSuiteCheck check)
{
    for (const ovxSuiteExclusion& e : ovxSuiteExclusions())
        if (e.check == check && module == e.module && (e.setting == nullptr || variant == e.setting))
            return e.reason;
    return std::string();
}

std::string figure(double value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

class EnginesAgree : public ::testing::TestWithParam<std::string>
{
protected:
    ovxTestInstallation installation;
    void SetUp() override { installation.linkFactoryContent(); }
};

TEST_P(EnginesAgree, OnLevelDistortionAndTheFloorOfQuietNotes)
{
    const std::string module = GetParam();
    const std::string path = kDescriptions + "/" + module + ".review";
    ASSERT_TRUE(std::filesystem::exists(path)) << module << " has no review description naming its settings";
    const Description d = parse(path);
    ASSERT_EQ(d.module, module);

    // Every exclusion of this module names a variant of its description.
    for (const ovxSuiteExclusion& e : ovxSuiteExclusions())
        if (isEnginesCheck(e.check) && module == e.module && e.setting != nullptr)
        {
            bool named = false;
            for (const Variant& v : d.variants)
                named = named || v.name == e.setting;
            EXPECT_TRUE(named) << module << " leaves out \"" << e.setting << "\", which its description does not name";
        }

    struct Check
    {
        ovxSuiteCheck check;
        const char* name;
        std::ostringstream misses, excused;
        int missed = 0;
        // A miss of this setting: a failure, or, where the module leaves the setting out, a line
        // printed with its reason.
        void add(const std::string& module, const std::string& variant, const std::string& line)
        {
            const std::string reason = exclusionOf(module, variant, check);
            if (reason.empty())
            {
                misses << "\n  " << line;
                ++missed;
            }
            else
                excused << "\n  " << line << " (left out: " << reason << ")";
        }
    } checks[] = {{ovxSuiteCheck::enginesLevel, "level", {}, {}},
                  {ovxSuiteCheck::enginesDistortion, "distortion", {}, {}},
                  {ovxSuiteCheck::enginesQuietFloor, "quiet floor", {}, {}}};
    Check& level = checks[0];
    Check& distortion = checks[1];
    Check& floor = checks[2];

    std::printf("%s: setting | in dBFS | fundamental dBFS, THD dB, floor dBFS: real-time / mix-down\n", module.c_str());
    for (const Variant& variant : d.variants)
        for (float gain : variant.gains)
            for (double at : {kQuietLevel, kMiddleLevel, kLoudLevel})
            {
                const double in = inputLevel(d, at, gain);
                const std::vector<Setting> settings = withGain(d, variant, gain);
                const Harmonics rt = harmonics<float, 0>(d, settings, in, false, kPlayedFor);
                const Harmonics md = harmonics<double, 1>(d, settings, in, false, kPlayedFor);
                std::ostringstream where;
                where << variant.name << ", " << (std::isnan(gain) ? std::string("as set") : "gain " + figure(gain))
                      << ", " << figure(in) << " dBFS in";
                std::printf("  %-44s | %6.1f / %6.1f | %6.1f / %6.1f | %6.1f / %6.1f\n", where.str().c_str(),
                            rt.fundamentalDb(), md.fundamentalDb(), rt.thdDb(), md.thdDb(), rt.floorDb(), md.floorDb());
                if (at != kQuietLevel && std::fabs(rt.fundamentalDb() - md.fundamentalDb()) > kLevelToleranceDb)
                    level.add(module, variant.name,
                              where.str() + ": " + figure(rt.fundamentalDb()) + " against " + figure(md.fundamentalDb()) +
                                  " dBFS");
                if (std::max(rt.thdDb(), md.thdDb()) > kDistortionAudibleDb &&
                    std::fabs(rt.thdDb() - md.thdDb()) > kDistortionToleranceDb)
                    distortion.add(module, variant.name,
                                   where.str() + ": THD " + figure(rt.thdDb()) + " against " + figure(md.thdDb()) + " dB");
                if (at == kQuietLevel && rt.floorDb() > md.floorDb() + kFloorMarginDb && rt.floorDb() > kFloorInaudibleDb)
                    floor.add(module, variant.name,
                              where.str() + ": floor " + figure(rt.floorDb()) + " against " + figure(md.floorDb()) +
                                  " dBFS");
            }

    for (Check& c : checks)
    {
        EXPECT_EQ(c.missed, 0) << module << ", " << c.name << ", the real-time engine against the mix-down engine:"
                               << c.misses.str();
        if (!c.excused.str().empty())
            std::printf("[ EXCLUDED ] %s, %s:%s\n", module.c_str(), c.name, c.excused.str().c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(AmpRange, EnginesAgree, ::testing::ValuesIn(ampRangeModules()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(EnginesAgreeCoverage, TheAmpRangeIsAllThere)
{
    // 12 preamps, 9 power amps and 21 amp models.
    EXPECT_EQ(ampRangeModules().size(), 42u);
}
} // namespace
