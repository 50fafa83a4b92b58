/*
 * Models a wah pedal as a chain of filters whose settings all follow one pedal value, ending in an
 * arctangent saturation. Each parameter change stores its value and calls updateFilters, which
 * bends the position into t, reads every breakpoint table at t and derives the drive and its
 * inverse. processBlock then runs each sample through the filters and the saturator, smoothing
 * both drive values on the way. OnPrepare has to set the fixed filters, saturator and smoothers
 * before audio runs.
 */
#include "ped_kelwah.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"
#include "ovxcTapers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/ped_kelwah";
constexpr float kDefaultCurve = 0.1f;
// Also the divisor for the drive scaling in updateFilters, so the scale is exactly 1 at the top of
// the travel.
constexpr float kTopResonance = 2235.451f;  // Hz, the resonance at the top of the travel

// The pedal's breakpoint tables over the pedal value t: (t, value) pairs.
#define OVX_KELWAH_TABLE(a, b, c, d, e) {0.0f, a, 0.25f, b, 0.5f, c, 0.75f, d, 1.0f, e}
// These tables share the same five positions, so one t gives a matching set of values for all the
// swept filters.
constexpr float kHighShelfHz[] = OVX_KELWAH_TABLE(1573.03f, 1792.314f, 2122.41f, 2785.485f, 4485.106f);
constexpr float kHighShelfDb[] = OVX_KELWAH_TABLE(-30.362f, -27.009f, -24.252f, -19.854f, -2.828f);
constexpr float kHighShelfLevelDb[] = OVX_KELWAH_TABLE(-1.918f, -1.918f, -1.561f, -1.164f, -0.351f);
constexpr float kResonanceHz[] = OVX_KELWAH_TABLE(457.655f, 511.428f, 603.071f, 801.268f, kTopResonance);
constexpr float kResonanceDb[] = OVX_KELWAH_TABLE(24.174f, 22.777f, 21.509f, 19.944f, 17.312f);
constexpr float kResonanceQ[] = OVX_KELWAH_TABLE(2.004f, 2.004f, 2.004f, 1.763f, 0.814f);
constexpr float kLowShelfHz[] = OVX_KELWAH_TABLE(198.713f, 198.713f, 198.713f, 311.716f, 700.286f);
constexpr float kLowShelfDb[] = OVX_KELWAH_TABLE(-3.759f, -3.721f, -3.721f, -3.349f, -3.423f);
constexpr float kBassShelfHz[] = OVX_KELWAH_TABLE(21.873f, 21.873f, 21.873f, 25.345f, 31.863f);
constexpr float kBassShelfDb[] = OVX_KELWAH_TABLE(-7.186f, -6.516f, -6.516f, -6.814f, -6.59f);
#undef OVX_KELWAH_TABLE

}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
ped_kelwah<tFLOAT, tQUALITYMODE>::ped_kelwah(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_KELWAH_DATA>(engine),
      inputLowPass(1, 44100), inputHighPass(1, 44100), highShelf(1, 44100), resonance(1, 44100),
      lowShelf(1, 44100), bassShelf(1, 44100), driveSmoother(1, 44100), inverseDriveSmoother(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_kelwah<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.saturation = 0.0f;
    this->m_preset.position = 0.0f;
    this->m_preset.curve = kDefaultCurve;
}

// Maps position 0..10 to t in 0..1. The ends and middle stay put for any positive k: 0, 5 and 10
// give 0, 0.5 and 1. A larger curve makes the travel steeper around the middle: position 7.5 gives
// about 0.75 at curve 0.1 and about 0.80 at curve 0.9.
template <typename tFLOAT, int tQUALITYMODE>
float ped_kelwah<tFLOAT, tQUALITYMODE>::pedalValue(float position, float curve)
{
    // An S-shaped travel: t = 0.5 + atan(2k (p - 0.5)) / (2 atan k), single precision between
    // double steps as the pedal always computed it.
    const float p = static_cast<float>(0.1 * static_cast<double>(position));
    // The added 0.1 keeps k above zero at curve 0, where the division by atan(k) below would
    // otherwise be by zero.
    const float k = static_cast<float>(static_cast<double>(curve) + 0.1);
    const float c = static_cast<float>(1.0 / (2.0 * static_cast<double>(std::atan(k))));
    const float t = static_cast<float>(static_cast<double>(c) * static_cast<double>(std::atan(2.0f * k * (p - 0.5f))) + 0.5);
    // Holds positions beyond 0..10, and rounding at the ends, inside the range the tables cover.
    return ovxcClampValue(t, 0.0f, 1.0f);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_kelwah<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "ped_kelwah<double, 1>::OnPrepare" : "ped_kelwah<float, 0>::OnPrepare");
    const tFLOAT fs = static_cast<tFLOAT>(this->getHostSampleRate());
    inputLowPass.initLowPass(fs, tFLOAT(3277), tFLOAT(0.5f));
    inputHighPass.initHighPass(fs, tFLOAT(19), tFLOAT(0.5f));
    inputHighPass.setLevelDb(tFLOAT(-6.25f));
    saturator.setup(fs, tFLOAT(20), tFLOAT(15000));
    // Low passes at 10 Hz let a changed drive glide to its new value instead of jumping. They run
    // in double in both builds.
    driveSmoother.initLowPass(double(fs), 10.0, double(0.5f));
    inverseDriveSmoother.initLowPass(double(fs), 10.0, double(0.5f));

    const float position = fixFloat(this->m_preset.position);
    const float curve = fixFloat(this->m_preset.curve);
    const float saturation = fixFloat(this->m_preset.saturation);
    // Each send recomputes all the swept filters from the whole block, so the last one leaves them
    // matching all three values.
    this->setFloat(OVX_PARAM_KELWAH_POSITION, position);
    this->setFloat(OVX_PARAM_KELWAH_CURVE, curve);
    this->setFloat(OVX_PARAM_KELWAH_SATURATION, saturation);
}

// Recomputes everything that depends on the pedal or the saturation. The position and curve act
// only through t, and the saturation only through the drive.
template <typename tFLOAT, int tQUALITYMODE>
void ped_kelwah<tFLOAT, tQUALITYMODE>::updateFilters()
{
    const PED_KELWAH_DATA& block = this->m_preset;
    const float t = pedalValue(fixFloat(block.position), fixFloat(block.curve));

    const tFLOAT fs = static_cast<tFLOAT>(this->getHostSampleRate());
    highShelf.initHighShelfCentred(fs, interpolateBreakpoints(kHighShelfHz, t), interpolateBreakpoints(kHighShelfDb, t), tFLOAT(0.5f));
    highShelf.setLevelDb(interpolateBreakpoints(kHighShelfLevelDb, t));
    // Kept in a variable because the drive below is scaled by the same frequency.
    const float resonanceHz = interpolateBreakpoints(kResonanceHz, t);
    resonance.initEqualizer(fs, resonanceHz, interpolateBreakpoints(kResonanceDb, t), interpolateBreakpoints(kResonanceQ, t));
    lowShelf.initLowShelfCentred(fs, interpolateBreakpoints(kLowShelfHz, t), interpolateBreakpoints(kLowShelfDb, t), tFLOAT(0.5f));
    bassShelf.initLowShelfCentred(fs, interpolateBreakpoints(kBassShelfHz, t), interpolateBreakpoints(kBassShelfDb, t), tFLOAT(0.5f));

    // The drive in front of the arctangent: 0.09 at saturation 0 up to 1 at 10, scaled down with the
    // resonance so a low pedal position does not saturate harder.
    const float ratio = resonanceHz / kTopResonance;
    const float s = ovxcClampValue(static_cast<float>(0.1 * static_cast<double>(fixFloat(block.saturation))), 0.0f, 1.0f);
    // This is ln 0.09, so the exponential runs from 0.09 at s = 0 through 0.3 at s = 0.5 to 1 at s
    // = 1. With the pedal at the bottom the ratio is 457.655 / 2235.451, about 0.205, and
    // saturation 5 gives a drive of about 0.061.
    const float twiceLn = std::log(0.3f) + std::log(0.3f);
    const float newDrive = std::exp(twiceLn * (1.0f - s)) * ratio;
    drive = static_cast<tFLOAT>(newDrive);
    // The drive cannot be 0 here, since the exponential and the table's frequencies are positive.
    // The inverse is applied after the arctangent to take the drive's gain back out.
    inverseDrive = tFLOAT(1) / drive;
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_kelwah<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    // Lists every filter, the saturator and both smoothers; a new stage with a memory belongs here
    // too.
    ovxcClearNonFiniteStages(inputLowPass, inputHighPass, highShelf, resonance, lowShelf, bassShelf, saturator,
                              driveSmoother, inverseDriveSmoother);
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_kelwah<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PED_KELWAH_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_KELWAH_POSITION: block.position = value; break;
    case OVX_PARAM_KELWAH_CURVE: block.curve = value; break;
    case OVX_PARAM_KELWAH_SATURATION: block.saturation = value; break;
    // Returns before updateFilters, so an unknown id costs no recomputation.
    default: return false;
    }
    updateFilters();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool ped_kelwah<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PED_KELWAH_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_KELWAH_POSITION: *f = fixFloat(block.position); return true;
    case OVX_PARAM_KELWAH_CURVE: *f = fixFloat(block.curve); return true;
    case OVX_PARAM_KELWAH_SATURATION: *f = fixFloat(block.saturation); return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_kelwah<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Both values are read once per call and hold for the whole block.
    const tFLOAT leak = saturator.leakShort;
    const tFLOAT toReference = saturator.inverseRateRatio;
    const int channels = std::min(channelCount, 2);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* samples = buffers[c].data;
        // A reference, so the integral carries on from block to block, separately for each
        // channel.
        tFLOAT& integrated = saturator.integratorState[c];
        for (int i = 0; i < frames; ++i)
        {
            tFLOAT a = inputLowPass.processFirstOrder(samples[i], c);
            a = inputHighPass.processFirstOrder(a, c);
            a = highShelf.processFirstOrder(a, c);
            a = resonance.processBiquad(a, c);
            a = lowShelf.processFirstOrder(a, c);
            a = bassShelf.processFirstOrder(a, c);
            // Integrate, bend, differentiate: the arctangent acts on the integral, so the
            // saturation follows the signal's level per octave like a real pedal's clipping.
            integrated = (a + integrated) * leak;
            // The high-passed value is used for this sample only; the running integral itself
            // stays unfiltered.
            const tFLOAT h = saturator.highPass.processFirstOrder(integrated, c);
            // The drive and its inverse are smoothed on each sample, with a history per channel,
            // so both channels make the same glide.
            const tFLOAT d = tFLOAT(driveSmoother.processBiquad(double(drive), c));
            const tFLOAT e = tFLOAT(inverseDriveSmoother.processBiquad(double(inverseDrive), c));
            // Once the smoothers settle, d * e is 1: a small input keeps its level and a large one
            // is bounded. At drive 0.3 an input of 0.1 comes out at about 0.1, and no input passes
            // (pi / 2) / 0.3, about 5.24.
            const tFLOAT v = std::atan(h * toReference * d) * e;
            samples[i] = saturator.differentiate(v, c);
        }
    }
}

void ped_kelwah_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("ped_kelwah", ped_kelwah, OVX_CATEGORY_STOMPBOXES);
}

// Only these two combinations are built here, single precision with mode 0 and double precision
// with mode 1.
template class ped_kelwah<float, 0>;
template class ped_kelwah<double, 1>;
