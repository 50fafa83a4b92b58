/*
 * Runs each sample through four biquads in series and derives their settings from three stored
 * knob values. OnPrepare sets the stages up for the host rate and then replays the knobs, so
 * several of the starting values last only until the setters replace them. The setters are linked:
 * cool moves the high pass and both shelves and then sets gain again, because the boost contains
 * cool. The block keeps what was stored, while the limits on cool and boost act on the way to the
 * filters.
 */
#include "treblebooster.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/treblebooster";
constexpr float kDefaultKnob = 5.0f;
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
treblebooster<tFLOAT, tQUALITYMODE>::treblebooster(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, TREBLEBOOSTER_DATA>(engine),
      m_highPass(1, 44100), m_highShelfA(1, 44100), m_highShelfB(1, 44100), m_lowPass(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void treblebooster<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    // With all three knobs at 5 the boost is 31 dB, the high pass sits at 500 Hz, each shelf cuts
    // 3.75 dB and the low pass lies near 1793 Hz.
    this->m_preset.gain = kDefaultKnob;
    this->m_preset.cool = kDefaultKnob;
    this->m_preset.noiseControl = kDefaultKnob;
}

// Cool below 0 would turn the two shelf cuts into boosts of any size (an infinite output from a
// damaged preset), so the value in use is held to the knob's 0..10; the block keeps what it holds.
template <typename tFLOAT, int tQUALITYMODE>
float treblebooster<tFLOAT, tQUALITYMODE>::coolInUse() const
{
    return ovxcClampValue(fixFloat(this->m_preset.cool), 0.0f, 10.0f);
}

template <typename tFLOAT, int tQUALITYMODE>
void treblebooster<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "treblebooster<double, 1>::OnPrepare" : "treblebooster<float, 0>::OnPrepare");
    const tFLOAT rate = static_cast<tFLOAT>(this->getHostSampleRate());
    // The shelves' 10 kHz corner and the last argument of each call stay in force, as no setter
    // touches them. The high pass and low pass corners and the -8 dB are replaced by the setters
    // below.
    m_highPass.initHighPass(rate, tFLOAT(1000), tFLOAT(0.5f));
    m_highShelfA.initHighShelf(rate, tFLOAT(10000), tFLOAT(-8), tFLOAT(0.7f));
    m_highShelfB.initHighShelf(rate, tFLOAT(10000), tFLOAT(-8), tFLOAT(0.7f));
    m_lowPass.initLowPass(rate, tFLOAT(1000), tFLOAT(0.7f));

    // Copies first: each setter stores into the block it reads from.
    const float gain = fixFloat(this->m_preset.gain);
    const float cool = fixFloat(this->m_preset.cool);
    const float noise = fixFloat(this->m_preset.noiseControl);
    // Gain already counts the cool held in the block, and the cool setter repeats gain, so the
    // result does not depend on the order of these two.
    this->setFloat(OVX_PARAM_TREBLEBOOSTER_GAIN, gain);
    this->setFloat(OVX_PARAM_TREBLEBOOSTER_COOL, cool);
    this->setFloat(OVX_PARAM_TREBLEBOOSTER_NOISE, noise);
}

template <typename tFLOAT, int tQUALITYMODE>
void treblebooster<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(m_highPass, m_highShelfA, m_highShelfB, m_lowPass);
}

template <typename tFLOAT, int tQUALITYMODE>
bool treblebooster<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    TREBLEBOOSTER_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_TREBLEBOOSTER_GAIN:
    {
        block.gain = value;
        const float g = fixFloat(value);
        // The boost in dB, single precision as the knobs are; held to the loudest the knobs give,
        // so no stored gain overflows the level to infinity.
        float boostDb = ((16.0f + g) + g) + coolInUse();
        // Gain and cool at 5 give 16 + 5 + 5 + 5 = 31 dB, a factor of about 35. A gain of 100 with
        // the same cool would ask for 221 dB and gets 46, a factor of about 200.
        boostDb = std::min(boostDb, kMaxBoostDb);
        m_highPass.setLevel(tFLOAT(ovxDbToLinear(boostDb)));
        return true;
    }
    // This case calls into the gain case, which does not call back, so the nesting ends after one
    // step.
    case OVX_PARAM_TREBLEBOOSTER_COOL:
    {
        block.cool = value;
        const float c = coolInUse();
        // The corner rises from 300 Hz at cool 0 to 700 Hz at cool 10, thinning the lows further.
        m_highPass.setFrequency(tFLOAT(40.0f * c + 300.0f));
        // The two shelves are in series, so their cuts add up: cool 10 gives -7.5 dB each and -15
        // dB together, cool 0 leaves both flat.
        m_highShelfA.setGainDb(tFLOAT(-0.75f * c));
        m_highShelfB.setGainDb(tFLOAT(-0.75f * c));
        // Cool adds its share to the boost.
        this->setFloat(OVX_PARAM_TREBLEBOOSTER_GAIN, fixFloat(block.gain));
        return true;
    }
    case OVX_PARAM_TREBLEBOOSTER_NOISE:
    {
        block.noiseControl = value;
        const float n = fixFloat(value);
        // The knob moves the corner by equal ratios, each unit multiplying it by about 0.74: 0
        // gives about 8034 Hz, 5 about 1793 Hz and 10 gives 400 Hz.
        m_lowPass.setFrequency(tFLOAT(400.0f * std::exp((1.0f - 0.1f * n) * 3.0f)));
        return true;
    }
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool treblebooster<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const TREBLEBOOSTER_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_TREBLEBOOSTER_GAIN: *f = fixFloat(block.gain); return true;
    // Cool is answered from the block, not from coolInUse, so a stored value outside the knob's
    // range is not reported as the held one.
    case OVX_PARAM_TREBLEBOOSTER_COOL: *f = fixFloat(block.cool); return true;
    case OVX_PARAM_TREBLEBOOSTER_NOISE: *f = fixFloat(block.noiseControl); return true;
    default: return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void treblebooster<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // The module reports one channel, yet up to two are handled here; the index passed along with
    // each sample tells the stages which channel it belongs to.
    const int channels = std::min(channelCount, 2);
    for (int k = 0; k < channels; ++k)
    {
        tFLOAT* samples = buffers[k].data;
        for (int i = 0; i < frames; ++i)
        {
            // The boost is applied in this first stage, so the three that follow work on the
            // raised signal.
            tFLOAT y = m_highPass.processBiquad(samples[i], k);
            y = m_highShelfA.processBiquad(y, k);
            y = m_highShelfB.processBiquad(y, k);
            samples[i] = m_lowPass.processBiquad(y, k);
        }
    }
}

// The 31 dB belongs to gain and cool at 5, the 46 dB to both at 10.
OVX_SUITE_EXCLUSION("treblebooster", ovxSuiteCheck::parameterSweep,
                    "a boost of 31 to 46 dB lifts the suite's half-scale white noise above 100 (noise control 0, "
                    "gain or cool at the top); damaged values are held to the knobs' range and the module's own "
                    "tests check finite output");
OVX_SUITE_EXCLUSION("treblebooster", ovxSuiteCheck::hostilePresets,
                    "a damaged block held to the loudest boost (46 dB) lifts the suite's half-scale white noise "
                    "above 100; the module's own table of damaged blocks checks finite output");

void treblebooster_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("treblebooster", treblebooster, OVX_CATEGORY_STOMPBOXES);
}

// The member templates are defined in this file, so other files can link only the pairings
// instantiated here.
template class treblebooster<float, 0>;
template class treblebooster<double, 1>;
