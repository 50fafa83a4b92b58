// The factory content as the modules play it, in both engines. Every factory cabinet through the
// cabinet module `convolver` at its defaults (the loader's conditioning and trim, the module's
// filters and its speaker distortion), measured by a -40 dBFS sweep in 1/6-octave bands relative
// to 1 kHz: within 2 dB of the cabinet's design from 60 Hz to 6 kHz (its low resonance as well)
// and no more than that above it below 60 Hz, at least 30 dB lower at 12 kHz than at 6 kHz, and
// nothing above 12 kHz higher than -55 dB; with the speaker stresses at 0 within 3 dB, and the speaker distortion's share of
// the response small. Every spring tank as the combo preamps' reverb stage loads and plays it, at
// the real-time engine's rate and at the mix-down engine's: each octave of its first arrival from
// 250 Hz to 2 kHz at least 1 ms after the one below; and once through a whole combo preamp.

#include "ovxAsPlayed.h"
#include "ovxContentModels.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
const std::string kData = std::string(OVX_TEST_BINARY_DIR) + "/bin/data";

class ContentAsPlayed : public ::testing::Test
{
protected:
    ovxTestInstallation installation;
    void SetUp() override { installation.linkFactoryContent(); }
};

struct Targets
{
    double withinDb;      // of the design, 60 Hz to 6 kHz
    double fallDb;        // 6 kHz to 12 kHz, at least
    double highestDb;     // above 12 kHz, at most
};

// As played at the module's defaults, on every factory cabinet; and with the speaker stage made
// linear (as a host that plays a file alone hears it), which the files are not made for, the
// response within 3 dB.
constexpr Targets kAsPlayed = {2.0, 30.0, -55.0};
constexpr Targets kStressesZero = {3.0, 30.0, -55.0};

void expectMeetsTargets(const ovxAsPlayed::Curve& played, const ovxAsPlayed::Curve& design, const char* what,
                        const Targets& targets = kAsPlayed)
{
    SCOPED_TRACE(what);
    double where = 0;
    const double worst = played.largestDifference(design, 60, 6000, &where);
    const double fall = played.at(6000) - played.at(12000);
    const double highest = played.highest(12000, 20000);
    // Below 60 Hz a cabinet falls steeply; louder there than designed, it booms.
    double boom = -1e9;
    for (std::size_t k = 0; k < played.f.size() && played.f[k] < 60; ++k)
        boom = std::max(boom, played.db[k] - design.db[k]);
    std::printf("  %-34s 100 Hz %+5.1f (design %+5.1f), within %.1f dB of the design (worst at %.0f Hz), "
                "below 60 Hz at most %+.1f dB, 6..12 kHz fall %.1f dB, highest above 12 kHz %.1f dB\n",
                what, played.at(100), design.at(100), worst, where, boom, fall, highest);
    EXPECT_LE(worst, targets.withinDb) << "at " << where << " Hz";
    EXPECT_LE(boom, targets.withinDb) << "below 60 Hz";
    EXPECT_GE(fall, targets.fallDb);
    EXPECT_LE(highest, targets.highestDb);
}

TEST_F(ContentAsPlayed, EveryCabinetPlaysAsDesignedInBothEngines)
{
    for (const ovxContent::CabinetImpulse& cab : ovxContent::cabinetImpulses())
    {
        SCOPED_TRACE(cab.file);
        std::printf("%s\n", cab.file);
        const ovxAsPlayed::Curve design = ovxAsPlayed::curveOf(ovxContent::designCabinet(cab), ovxContent::kRate);
        const std::vector<float> realTime = ovxAsPlayed::moduleImpulse<float, 0>(cab.file);
        const std::vector<float> mixDown = ovxAsPlayed::moduleImpulse<double, 1>(cab.file);
        const std::vector<float> linear =
            ovxAsPlayed::moduleImpulse<float, 0>(cab.file, {ovxAsPlayed::kDefaultLevelDb, false});
        ASSERT_FALSE(realTime.empty());
        ASSERT_FALSE(mixDown.empty());
        ASSERT_FALSE(linear.empty());
        const ovxAsPlayed::Curve played = ovxAsPlayed::curveOf(realTime, ovxAsPlayed::kRate);
        const ovxAsPlayed::Curve withoutStress = ovxAsPlayed::curveOf(linear, ovxAsPlayed::kRate);
        expectMeetsTargets(played, design, "real-time engine");
        expectMeetsTargets(ovxAsPlayed::curveOf(mixDown, ovxAsPlayed::kRate), design, "mix-down engine");
        expectMeetsTargets(withoutStress, design, "real time, speaker stresses 0", kStressesZero);
        // At -40 dBFS the speaker's distortion is a filter of its own, nearly flat: its share of the
        // response, against the same stage made linear, stays within a decibel from 60 Hz to 12 kHz
        // (below, the high pass its stresses set takes its part).
        const double share = played.largestDifference(withoutStress, 60, 12000);
        std::printf("  the speaker distortion's share: %.2f dB at most\n", share);
        EXPECT_LE(share, 1.0);
    }
}

// The files are made to play through the speaker stage at the stresses the module starts with.
TEST_F(ContentAsPlayed, TheCabinetsAreMadeForTheModulesDefaultSpeakerStresses)
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<float, 0> engine(&wrapper);
    engine.insertModuleLast(engine.getStockIndex("convolver"));
    ASSERT_EQ(engine.modules().size(), 1u);
    float stressA = 0, stressB = 0;
    ASSERT_TRUE(engine.modules().back()->getFloat(OVX_PARAM_STRESS_A, &stressA));
    ASSERT_TRUE(engine.modules().back()->getFloat(OVX_PARAM_STRESS_B, &stressB));
    EXPECT_EQ(stressA, ovxContent::kCabinetStressA);
    EXPECT_EQ(stressB, ovxContent::kCabinetStressB);
}

void expectChirp(const std::vector<float>& x, double shortestTransit, const char* what)
{
    SCOPED_TRACE(what);
    const std::vector<double> bands = {250, 500, 1000, 2000};
    const std::vector<double> arrival =
        ovxContentSpectrum::firstArrivals(x.data(), x.size(), 1, shortestTransit, ovxAsPlayed::kRate, bands);
    std::printf("  %-40s", what);
    for (std::size_t k = 0; k < bands.size(); ++k)
        std::printf(" %4.0f Hz %.2f ms", bands[k], 1000 * arrival[k]);
    std::printf("\n");
    for (std::size_t k = 1; k < bands.size(); ++k)
        EXPECT_GE(arrival[k] - arrival[k - 1], 0.001) << bands[k] << " Hz against " << bands[k - 1] << " Hz";
}

double shortestTransitOf(const ovxContent::ReverbImpulse& reverb)
{
    double shortest = 1.0;
    for (int s = 0; s < reverb.springs; ++s)
        shortest = std::min(shortest, static_cast<double>(reverb.transit[s]));
    return shortest;
}

TEST_F(ContentAsPlayed, EverySpringChirpsAsTheCombosPlayItInBothEngines)
{
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
    {
        if (reverb.kind != ovxContent::ReverbKind::spring)
            continue;
        SCOPED_TRACE(reverb.file);
        std::printf("%s\n", reverb.file);
        const double shortest = shortestTransitOf(reverb);
        expectChirp(ovxAsPlayed::springStage<float, 0>(reverb.file, 48000.0f), shortest, "real-time engine, 48 kHz");
        expectChirp(ovxAsPlayed::springStage<double, 1>(reverb.file, 192000.0f), shortest, "mix-down engine, 192 kHz");
    }
}

// The Glowcrest preamp, a combo preamp at its defaults with its reverb up, in the real-time
// engine: what its reverb adds to a click.
TEST_F(ContentAsPlayed, TheGlowcrestPreampPlaysItsSpringAsARisingChirp)
{
    const auto& reverbs = ovxContent::reverbImpulses();
    const auto tank = std::find_if(reverbs.begin(), reverbs.end(), [](const ovxContent::ReverbImpulse& r) {
        return std::string(r.file) == "Amps/Glowcrest.ewav";
    });
    ASSERT_NE(tank, reverbs.end());
    constexpr int kReverbKnob = 162;
    const std::vector<float> wet = ovxAsPlayed::springImpulse<float, 0>("pre_velkorGlowcrest", kReverbKnob, 50.0f);
    ASSERT_FALSE(wet.empty());
    expectChirp(wet, shortestTransitOf(*tank), "through pre_velkorGlowcrest");
}
} // namespace
