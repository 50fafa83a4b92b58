// What a module leaves once the strings are still: silence, or silence after a plucked note,
// through a prepared module at its own rate, and the level of what it plays then. For modules
// whose loops must come to rest with nothing played.
//
//   EXPECT_LT(ovxSilenceFloorDb(*amp, true), -100.0);
#pragma once

#include "ovxModuleTestRig.h"
#include "ovxTestSignals.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

// The level (dBFS RMS) of the last second of `seconds` of silence through a prepared module, in
// blocks of 256 at its own rate; with `note`, the first half second is a plucked 110 Hz string at
// 0.9 of full scale.
template <typename tFLOAT, int tQUALITYMODE>
double ovxSilenceFloorDb(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module, bool note, double seconds = 2.5)
{
    const double rate = module.getHostSampleRate();
    std::vector<double> in(static_cast<std::size_t>(seconds * rate), 0.0);
    if (note)
    {
        const std::vector<double> pluck = ovxTestSignals::pluck(110.0, 0.9, rate, static_cast<std::size_t>(0.5 * rate));
        std::copy(pluck.begin(), pluck.end(), in.begin());
    }
    const std::vector<tFLOAT> out = ovxRunModule(module, in, 256);
    double sum = 0;
    const std::size_t from = in.size() - static_cast<std::size_t>(rate);
    for (std::size_t i = from; i < out.size(); ++i)
        sum += static_cast<double>(out[i]) * static_cast<double>(out[i]);
    return 10.0 * std::log10(sum / static_cast<double>(out.size() - from) + 1e-300);
}

// The host rates a floor is measured at: 44.1 to 192 kHz live (tQUALITYMODE 0); in a render
// (tQUALITYMODE 1, which runs at four times the host's rate) 22.05 to 48 kHz, 88.2 to 192 kHz
// inside.
template <int tQUALITYMODE>
std::vector<float> ovxSilenceFloorHosts()
{
    return tQUALITYMODE == 1 ? std::vector<float>{22050, 24000, 44100, 48000}
                             : std::vector<float>{44100, 48000, 88200, 96000, 192000};
}

// What a power section with a feedback loop leaves once it has come to rest: a floor below
// -100 dBFS with the loop's value (the feedback it carries to the next sample) under 1e-3; or,
// where the loop is too strong for any hold at half the rate to settle it, at least a faint floor,
// below -85 dBFS, and no whistle.
inline void ovxExpectLoopAtRest(double db, double loop, bool rests = true)
{
    if (rests)
    {
        EXPECT_LT(db, -100.0);
        EXPECT_LT(std::fabs(loop), 1e-3) << "the loop still swings";
    }
    else
        EXPECT_LT(db, -85.0);
}
