// Modules at the host rates outside the usual ones, which some projects use: 8 to 24 kHz (old
// recordings, speech, games) and 176.4 to 384 kHz. Each row of the table is a module of the
// catalogue alone in an engine of either build at a host rate, prepared there, and played as a
// player meets it:
//   at rest  with nothing played, the last second of 2.5 s of silence stays below -100 dBFS:
//            nothing the module plays of its own; after a plucked 110 Hz note near full scale, no
//            more than 6 dB over what the same module leaves at 48 kHz (or below -100 dBFS);
//   tone     a 100 Hz sine at -20 dBFS plays within 1 dB of the same module at 48 kHz, far below
//            the top octave of any of the rates.

#include "ovxModuleTestRig.h"
#include "ovxSilenceFloor.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

struct Row
{
    const char* module;
    bool mixdown;
    float rate;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.module << (row.mixdown ? " mix-down " : " real-time ") << row.rate;
}

// The Ostrel amps' feedback loop closes over the previous sample; at these rates the real-time
// engine runs them too slowly for their phase inverter's grid corner. The mix-down engine runs
// them at four times the rate.
const Row kRows[] = {
    {"amp_ostrelPK12", false, 8000},   {"amp_ostrelPK12", false, 11025}, {"amp_ostrelPK12", false, 16000},
    {"amp_ostrelPK12", false, 22050},  {"amp_ostrelPK12", false, 24000}, {"amp_ostrelPK12", false, 27000},
    {"amp_ostrelPK12", false, 176400}, {"amp_ostrelPK12", false, 384000}, {"amp_ostrelPK12", true, 8000},
    {"amp_ostrelPK12", true, 22050},   {"amp_ostrelW15", false, 8000},   {"amp_ostrelW15", false, 11025},
    {"amp_ostrelW15", false, 16000},   {"amp_ostrelW15", false, 22050},  {"amp_ostrelW15", false, 24000},
    {"amp_ostrelW15", false, 27000},   {"amp_ostrelW15", false, 176400}, {"amp_ostrelW15", false, 384000},
    {"amp_ostrelW15", true, 8000},     {"amp_ostrelW15", true, 22050},
};

std::string rowName(const ::testing::TestParamInfo<Row>& info)
{
    return std::string(info.param.module) + (info.param.mixdown ? "_mixdown_" : "_realtime_") +
           std::to_string(static_cast<int>(info.param.rate));
}

// The gain (dB) of a 100 Hz sine at -20 dBFS through the module, over its second half second.
template <typename tFLOAT, int tQUALITYMODE>
double toneGainDb(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module)
{
    const double rate = module.getHostSampleRate();
    const double f = 100.0, amplitude = 0.1;
    const std::size_t frames = static_cast<std::size_t>(rate);
    const std::vector<tFLOAT> out = ovxRunModule(module, ovxTestSignals::sine(f, amplitude, rate, frames), 256);
    std::complex<double> sum = 0;
    const std::size_t from = frames / 2;
    for (std::size_t i = from; i < frames; ++i)
        sum += static_cast<double>(out[i]) * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(i) / rate);
    return 20.0 * std::log10(2.0 * std::abs(sum) / static_cast<double>(frames - from) / amplitude + 1e-30);
}

template <typename tFLOAT, int tQUALITYMODE>
void check(const Row& row)
{
    const auto prepared = [&](ovxModuleRig<tFLOAT, tQUALITYMODE>& rig) {
        auto module = rig.create(row.module);
        EXPECT_NE(module, nullptr);
        if (module)
            module->prepare();
        return module;
    };
    ovxModuleRig<tFLOAT, tQUALITYMODE> reference(48000.0f), rig(row.rate);
    auto atReference = prepared(reference);
    auto silent = prepared(rig);
    auto plucked = prepared(rig);
    auto tone = prepared(rig);
    if (!atReference || !silent || !plucked || !tone)
        return;
    EXPECT_LT(ovxSilenceFloorDb(*silent, false), -100.0) << "with nothing played";
    const double tailAtReference = ovxSilenceFloorDb(*atReference, true);
    atReference->unprepare();
    atReference->prepare();
    EXPECT_LT(ovxSilenceFloorDb(*plucked, true), std::max(-100.0, tailAtReference + 6.0))
        << "after a note, against " << tailAtReference << " dBFS at 48 kHz";
    atReference->unprepare();
    atReference->prepare();
    EXPECT_NEAR(toneGainDb(*tone), toneGainDb(*atReference), 1.0) << "a 100 Hz tone against 48 kHz";
}

class FarHostRates : public ::testing::TestWithParam<Row>
{
};

TEST_P(FarHostRates, TheModuleRestsWithNothingPlayedAndPlaysAsAt48kHz)
{
    const Row& row = GetParam();
    if (row.mixdown)
        check<double, 1>(row);
    else
        check<float, 0>(row);
}

INSTANTIATE_TEST_SUITE_P(Modules, FarHostRates, ::testing::ValuesIn(kRows), rowName);
} // namespace
