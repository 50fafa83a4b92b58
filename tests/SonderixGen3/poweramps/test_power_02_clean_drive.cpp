// Power amp 02 in its clean voicing with the drive turned right up, as a player leaves it: once the
// strings are still the amp falls silent, in both engines and at the rates a session runs at.

#include "poweramp_test_support.h"

#include <cmath>
#include <vector>

using namespace poweramp_test;

namespace
{
template <typename T>
class Power02CleanDrive : public ::testing::Test
{
};
TYPED_TEST_SUITE(Power02CleanDrive, ovxSampleTypes);

constexpr double kPi = 3.14159265358979323846;

template <typename T>
double rmsDbOf(const std::vector<T>& y, std::size_t from, std::size_t to)
{
    double power = 0;
    for (std::size_t i = from; i < to; ++i)
        power += double(y[i]) * double(y[i]);
    power /= double(to - from);
    return power > 1e-300 ? 10.0 * std::log10(power) : -3000.0;
}

// The module alone, prepared at the host rate in clean voicing at `drive`: a 110 Hz sine at
// -6 dBFS for a second, then nine seconds of silence, straight through processBlock (the chain
// would skip a module only once its output is quiet). The output at the processing rate.
template <typename T>
std::vector<T> noteThenSilence(float hostRate, float drive, double& processingRate)
{
    Rig<T> rig(hostRate);
    auto module = rig.template create<Module<T>>("power_02");
    EXPECT_NE(module, nullptr);
    module->setBool(OVX_PARAM_POWER_CLEAN, true);
    module->setFloat(OVX_PARAM_POWER_DRIVE, drive);
    module->prepare();
    processingRate = double(module->getHostSampleRate());
    std::vector<double> in(static_cast<std::size_t>(10.0 * processingRate), 0.0);
    const double amplitude = std::pow(10.0, -6.0 / 20.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(processingRate); ++i)
        in[i] = amplitude * std::sin(2.0 * kPi * 110.0 * double(i) / processingRate);
    return ovxRunModule(*module, in, 256);
}
}  // namespace

TYPED_TEST(Power02CleanDrive, FallsSilentAfterANoteWithTheDriveRightUp)
{
    // Held at the top of the knob the clean voicing went on pulsing at some 14 Hz with nothing
    // played, -33 dBFS RMS with peaks of -24 dBFS, for ever.
    for (float hostRate : {44100.0f, 48000.0f, 96000.0f})
        for (float drive : {9.9f, 10.0f})
        {
            SCOPED_TRACE(::testing::Message() << hostRate << " Hz, drive " << drive);
            double rate = 0;
            const std::vector<TypeParam> out = noteThenSilence<TypeParam>(hostRate, drive, rate);
            const auto at = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
            EXPECT_GT(rmsDbOf(out, at(0.5), at(1.0)), -20.0) << "the note is played";
            EXPECT_LT(rmsDbOf(out, at(9.0), at(10.0)), -100.0) << "eight seconds after the note";
        }
}
