/*
 * Runs a three-stage diode distortion whose own output pulls down its supply. OnPrepare sets up
 * the stages for the host rate and then sends the stored values through their parameter ids;
 * setParameter turns them into pot positions, filter settings and factors for processBlock. In the
 * loop, the supply values left by the previous sample scale the second and third clippers and the
 * output, and the result then drains the supply for the next sample. Gain and Turbo also lower the
 * output level, so a change to either has the level computed again.
 */
#include "ped_qtm03.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/ped_qtm03";
constexpr float kPotOhms = 1000000.0f;
constexpr float kBrightFarads = 1.2e-10f;
constexpr float kCouplingBias = 5.0f;  // added ahead of each coupling high pass, which removes it

// e^(dB / 8.656), 0 for the silence value.
float levelGain(float db)
{
    return ovxDbToLinear(db);
}
}  // namespace

using ovxCrackers::fixFloat;

// The filters get their real designs in OnPrepare; until then only the block holds this pedal's
// settings.
template <typename tFLOAT, int tQUALITYMODE>
ped_qtm03<tFLOAT, tQUALITYMODE>::ped_qtm03(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_QTM03_DATA>(engine),
      lowPass1(1, 44100), lowPass2(1, 44100), lowPass3(1, 44100), coupling1(1, 44100), coupling2(1, 44100),
      outputHighPass(1, 44100), inputHighPass(1, 44100), lowShelf(1, 44100), toneShelf(1, 44100),
      midEqualizer(1, 44100)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm03<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PED_QTM03_DATA& block = this->m_preset;
    block.gain = 3.0f;
    block.turbo = 0.0f;
    block.sag = 0.0f;
    block.tone = 5.0f;
    block.mix = 100.0f;
    block.levelDb = 0.0f;
}

// Gain, Turbo, Sag and Tone beyond the knob's range would turn shelves and boosts into gains
// without bound; the stages use them held to 0..10 (the block keeps what it holds).
template <typename tFLOAT, int tQUALITYMODE>
float ped_qtm03<tFLOAT, tQUALITYMODE>::knob(float stored)
{
    // For example, a stored 12 is used as 10 and a stored -3 as 0.
    return ovxcKnobValue(stored, 0.0f, 10.0f);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm03<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "ped_qtm03<double, 1>::OnPrepare" : "ped_qtm03<float, 0>::OnPrepare");
    const tFLOAT fs = static_cast<tFLOAT>(this->getHostSampleRate());
    PED_QTM03_DATA& block = this->m_preset;
    // Both pots start at the plain position, 0.3 for gain 3. Sending the gain value further down
    // then splits the travel, giving 0.4 for the first pot and 0.5 for the second.
    const tFLOAT position = tFLOAT(0.1f * knob(block.gain));
    gainPot1.setup(fs, tFLOAT(kPotOhms), tFLOAT(kBrightFarads), position, tFLOAT(-1), true, 0);
    gainPot2.setup(fs, tFLOAT(kPotOhms), tFLOAT(kBrightFarads), position, tFLOAT(-1), true, 0);

    ovxcDiodeRecord diodeRecord;
    Diode::clearRecord(&diodeRecord);
    Diode::setDefaultRecord(9, &diodeRecord);
    // One record serves two diode types, so the first two clippers must be configured before it is
    // refilled with type 10 for the third.
    clipDiode1.configure(fs, &diodeRecord, true);
    clipDiode2.configure(fs, &diodeRecord, true);
    Diode::setDefaultRecord(10, &diodeRecord);
    clipDiode3.configure(fs, &diodeRecord, true);

    ovxcPowerSupplyRecord supplyRecord;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(2, &supplyRecord);
    supply.configure(fs, &supplyRecord);

    // The coupling filters sit at 20 Hz, low enough to remove the added bias and leave most of the
    // audio band alone.
    coupling1.initHighPass(fs, tFLOAT(20), tFLOAT(0.5f));
    coupling2.initHighPass(fs, tFLOAT(20), tFLOAT(0.5f));
    outputHighPass.initHighPass(fs, tFLOAT(60), tFLOAT(0.5f));
    lowPass1.initLowPass(fs, tFLOAT(1500), tFLOAT(0.5f));
    lowPass2.initLowPass(fs, tFLOAT(1100), tFLOAT(0.5f));
    lowPass3.initLowPass(fs, tFLOAT(2650), tFLOAT(0.5f));
    // The corners given here to inputHighPass, lowShelf, lowPass2 and lowPass3 last only until the
    // gain value is sent below. lowPass1 has no knob and stays at 1500 Hz.
    inputHighPass.initHighPass(fs, tFLOAT(720), tFLOAT(0.5f));
    lowShelf.initLowShelf(fs, tFLOAT(100), tFLOAT(6), tFLOAT(0.5f));
    turboBoost = sagDrive = sagMakeUp = 1;
    toneShelf.initHighShelf(fs, tFLOAT(1200), tFLOAT(0), tFLOAT(0.5f));
    midEqualizer.initEqualizer(fs, tFLOAT(1400), tFLOAT(0), tFLOAT(0.5f));

    // All six values are read before the first one is sent, because sending gain or turbo also
    // sends the level again, and that writes to the block.
    const float gain = fixFloat(block.gain);
    const float sag = fixFloat(block.sag);
    const float turbo = fixFloat(block.turbo);
    const float tone = fixFloat(block.tone);
    const float level = fixFloat(block.levelDb);
    const float mix = fixFloat(block.mix);
    this->setFloat(OVX_PARAM_QTM03_GAIN_OLD, gain);
    this->setFloat(OVX_PARAM_QTM03_SAG, sag);
    this->setFloat(OVX_PARAM_QTM03_TURBO_OLD, turbo);
    this->setFloat(OVX_PARAM_QTM03_TONE_OLD, tone);
    this->setFloat(OVX_PARAM_QTM03_LEVEL_OLD, level);
    this->setFloat(OVX_PARAM_QTM03_MIX_OLD, mix);
}

// Stages with memory that are added to the loop belong in this list, so that a NaN they hold does
// not feed back into later samples. The supply matters most here, since its state scales the
// signal that drains it.
template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm03<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(gainPot1, gainPot2, lowPass1, lowPass2, lowPass3, coupling1, coupling2, outputHighPass,
                              inputHighPass, lowShelf, supply, toneShelf, midEqualizer);
}

// A setting with two ids handles both in one case, so either id changes the same stored field. An
// unknown id returns false and changes nothing.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm03<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool)
{
    PED_QTM03_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_QTM03_GAIN:
    case OVX_PARAM_QTM03_GAIN_OLD:
    {
        // The new gain must be in the block before the level is sent again at the end of this
        // case, because the level formula reads block.gain. The level case sends nothing further,
        // so the nesting ends there.
        block.gain = value;
        const float f = knob(value);
        // The first pot moves over gain 0 to 4, the second over 5 to 10.
        gainPot1.setPosition(tFLOAT(std::min(0.1f * f + 0.1f, 0.5f)));
        // At gain 7 the first pot rests at 0.5 and the second stands at 0.7.
        gainPot2.setPosition(tFLOAT(std::max(0.1f * f, 0.5f)));
        // Gain 3 puts the input corner at 3 * 0.1 * 700 + 80 = 290 Hz, the low shelf at about 191
        // Hz with 4.8 dB, and the two later low passes at 1700 Hz. Gain 10 gives 780 Hz, about 515
        // Hz with 2 dB, and 1000 Hz: less bass goes into the clippers and less treble comes out.
        const float inputCorner = f * 0.1f * 700.0f + 80.0f;
        inputHighPass.setFrequency(tFLOAT(inputCorner));
        lowShelf.setFrequency(tFLOAT(0.66f * inputCorner));
        lowShelf.setGainDb(tFLOAT(6.0f - 0.4f * f));
        const float corner = 2000.0f - f * 1000.0f * 0.1f;
        lowPass2.setFrequency(tFLOAT(corner));
        lowPass3.setFrequency(tFLOAT(corner));
        this->setFloat(OVX_PARAM_QTM03_LEVEL_OLD, fixFloat(block.levelDb));
        return true;
    }
    case OVX_PARAM_QTM03_TURBO:
    case OVX_PARAM_QTM03_TURBO_OLD:
    {
        block.turbo = value;
        const float f = knob(value);
        // Turbo 5 lowers the mid boost from 8 to 3 dB and adds 10 dB, a factor of about 3.2, ahead
        // of the third clipper. The level is then sent again to take 2.5 dB off.
        midEqualizer.setGainDb(tFLOAT(8.0f - f));
        turboBoost = static_cast<tFLOAT>(levelGain(2.0f * f));
        this->setFloat(OVX_PARAM_QTM03_LEVEL_OLD, fixFloat(block.levelDb));
        return true;
    }
    case OVX_PARAM_QTM03_SAG:
    {
        block.sag = value;
        const float f = knob(value);
        // Sag 0 drains nothing and has a make-up factor of 1. Sag 5 feeds the supply 12.5 times
        // the signal and adds 3.35 dB, a factor of about 1.47, after it.
        sagDrive = static_cast<tFLOAT>(2.5f * f);
        sagMakeUp = static_cast<tFLOAT>(levelGain(0.67f * f));
        return true;
    }
    case OVX_PARAM_QTM03_TONE:
    case OVX_PARAM_QTM03_TONE_OLD:
    {
        block.tone = value;
        const float f = knob(value);
        // Tone 5 is flat. Tone 10 gives +10 dB with the corner at 1000 Hz, tone 0 gives -10 dB at
        // 2000 Hz.
        toneShelf.setGainDb(tFLOAT(2.0f * (f - 5.0f)));
        toneShelf.setFrequency(tFLOAT(2000.0f - 100.0f * f));
        return true;
    }
    case OVX_PARAM_QTM03_MIX:
    case OVX_PARAM_QTM03_MIX_OLD:
        block.mix = value;
        ovxcMixShares(value, wet, dry);
        return true;
    case OVX_PARAM_QTM03_LEVEL:
    case OVX_PARAM_QTM03_LEVEL_OLD:
    {
        block.levelDb = value;
        // Gain takes 1 dB off the level per unit, Turbo 0.5 dB.
        const float f = ovxcKnobLevelDb(value, -32.0f, 32.0f);
        // Level 0 with gain 3 and turbo 0 gives 0 - 8 - 3 = -11 dB, a factor of about 0.28.
        // Silence is tested on f rather than x, since x has the offsets already taken off.
        const float x = f - 8.0f - (0.5f * knob(block.turbo) + knob(block.gain));
        outputGain = static_cast<tFLOAT>(f == ovxSilenceDb ? 0.0f : levelGain(x));
        return true;
    }
    default: return false;
    }
}

// Returns the stored value through fixFloat rather than the held one, and gives the same answer
// for both ids of a setting. f is written only when the id is known.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_qtm03<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const PED_QTM03_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_QTM03_GAIN:
    case OVX_PARAM_QTM03_GAIN_OLD: *f = fixFloat(block.gain); return true;
    case OVX_PARAM_QTM03_TURBO:
    case OVX_PARAM_QTM03_TURBO_OLD: *f = fixFloat(block.turbo); return true;
    case OVX_PARAM_QTM03_SAG: *f = fixFloat(block.sag); return true;
    case OVX_PARAM_QTM03_TONE:
    case OVX_PARAM_QTM03_TONE_OLD: *f = fixFloat(block.tone); return true;
    case OVX_PARAM_QTM03_MIX:
    case OVX_PARAM_QTM03_MIX_OLD: *f = fixFloat(block.mix); return true;
    case OVX_PARAM_QTM03_LEVEL:
    case OVX_PARAM_QTM03_LEVEL_OLD: *f = fixFloat(block.levelDb); return true;
    default: return false;
    }
}

// Works in place and passes the channel index to the filters, the first pot and the supply, so
// channels do not share that state. Within a sample the order is fixed: read the supply, run the
// chain, drain, recover.
template <typename tFLOAT, int tQUALITYMODE>
void ped_qtm03<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT bias = tFLOAT(kCouplingBias);
    const int channels = std::min(channelCount, 2);
    for (int j = 0; j < channels; ++j)
    {
        tFLOAT* samples = buffers[j].data;
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT x = samples[i];
            // The supply as the previous sample left it, and its two filtered taps.
            const tFLOAT s = supply.getStageSupply(0, j);
            // Reading all three supply values before the chain runs breaks the loop between output
            // and supply: the drain depends on n, and n depends on these values.
            const tFLOAT c1 = supply.getStageSupply(1, j);
            const tFLOAT c2 = supply.getStageSupply(2, j);

            const tFLOAT a = inputHighPass.processFirstOrder(x, j);
            const tFLOAT b = midEqualizer.processBiquad(a, j);
            const tFLOAT c = gainPot1.process(tFLOAT(7) * b, j);
            const tFLOAT e = lowPass1.processFirstOrder(clipDiode1.process(c), j);
            const tFLOAT f = coupling1.processFirstOrder(e + bias, j);
            const tFLOAT h = lowPass2.processFirstOrder(clipDiode2.process(tFLOAT(7) * c2 * f), j);
            const tFLOAT k = coupling2.processFirstOrder(h + bias, j);
            // The second pot does not process the signal here; only its m_mix enters, as a plain
            // factor in the third clipper's drive.
            const tFLOAT l = lowPass3.processFirstOrder(
                clipDiode3.process(tFLOAT(10) * c1 * turboBoost * gainPot2.m_mix * k), j);
            // A drained supply lowers the output here directly, on top of the weaker drive it
            // gives the second and third clippers.
            const tFLOAT m = s * outputHighPass.processFirstOrder(l, j);
            const tFLOAT n = lowShelf.processFirstOrder(m, j);
            // The result drains the supply, which then recovers by its own step.
            supply.processSample(sagDrive * n, j);
            supply.recover(j);
            // The make-up gain comes after the drain, so it raises the output without pulling the
            // supply down further.
            const tFLOAT o = toneShelf.processFirstOrder(sagMakeUp * n, j);
            samples[i] = (x * dry * tFLOAT(10) + o * wet * tFLOAT(0.5f)) * outputGain;
        }
    }
}

void ped_qtm03_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("ped_qtm03", ped_qtm03, OVX_CATEGORY_STOMPBOXES);
}

// These lines create the two builds from the method bodies in this source file. OnPrepare's trace
// text takes mode 1 to be the double build, so another pair would need a change there too.
template class ped_qtm03<float, 0>;
template class ped_qtm03<double, 1>;
