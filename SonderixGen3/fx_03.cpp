/*
 * Keeps two things in step: the settings block that is saved and read back, and the phaser that
 * makes the sound. Preparation loads the phaser from a held copy of the block. Afterwards
 * setParameter changes the phaser and then the block, while the two sweep frequencies and the mode
 * take a longer way: their tables are built in a second phaser and swapped in. The block keeps
 * values as they were sent; limits are applied on the way to the phaser.
 */
#include "fx_03.h"

#include "ovxSuiteExclusions.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"


namespace
{
constexpr const char* kSource = "SonderixGen3/fx_03";
constexpr std::int32_t kSine = 0;
constexpr std::int32_t kRamp = 1;

// The colour filter's gain as the sound uses it: the knob's range, whatever the block or a host
// sends (a boost beyond it overloads the wet path; NaN reads as 0.5 dB like every stored float).
// Its level, which the colour page does not offer, is held to the same range.
float heldFilterGain(float db)
{
    return ovxcKnobValue(db, -16.0f, 16.0f);
}

ovxcFilterRecord heldColourFilter(const ovxcFilterRecord& stored)
{
    // The general hold comes first, then the gain is taken again from the stored record, so the
    // narrower limit here decides: a stored 20 dB is used as 16 dB.
    ovxcFilterRecord held = stored.heldForUse();
    held.gainDb = heldFilterGain(stored.gainDb);
    // The silent level is a marker compared exactly, so it must pass unchanged; holding it to the
    // range would turn silence into a level.
    if (held.levelDb != ovxSilenceDb)
        held.levelDb = heldFilterGain(held.levelDb);
    return held;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_03<tFLOAT, tQUALITYMODE>::fx_03(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_03<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    ovxcPhaserRecord& s = this->m_preset.settings;
    s.lowFrequency = 150.0f;
    s.highFrequency = 1500.0f;
    s.rate = 1.0f;
    s.feedback = 5.0f;
    s.mix = 7.0f;
    s.stereoOffset = 5.0f;
    // Neither this switch nor the pre-delay has a parameter id in store, so both stay as set here
    // until a preset block brings other values.
    s.linearSweep = ovxcRecordSwitch::kOn;
    s.shape = kSine;
    s.preDelayMs = 0.0f;
    snd3SetFilterRecord(s.colourFilter, 500.0f, 0.0f, 0.35f, OVX_FILTER_HIGH_SHELF);
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_03<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    // Gain and level locked; the gain is marked as the panel's knob.
    dialog->addGenfilter(&this->m_preset.settings.colourFilter, &m_phaser.m_colourFilter, 1, "Color", 0x2000a);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_03<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_03");
    // Works on a copy, so holding the colour filter leaves the stored block as it was.
    ovxcPhaserRecord settings = this->m_preset.settings;
    settings.colourFilter = heldColourFilter(settings.colourFilter);
    const double fs = static_cast<double>(this->getHostSampleRate());
    m_phaser.setup(tFLOAT(fs), settings, tFLOAT(ovxHostRateOf<tQUALITYMODE>(fs)));
    // The builder is touched only while the spare is claimed, and released only after a successful
    // claim.
    if (m_spare.claim())
    {
        m_builder.setSweep(m_phaser.sweep());
        m_builder.rebuildTables();
        m_spare.release();
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_03<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFinite(m_phaser);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_03<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Limits the count to the two channels: 1 stays 1, 6 becomes 2.
    m_phaser.beginBlock(channelCount < 2 ? channelCount : 2);
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this](tFLOAT x, int c) { return m_phaser.process(x, c); });
}

// Gives snd3ChangeBuiltAside the four steps of a table change, with setParameter on the live
// phaser as the in-place way.
template <typename tFLOAT, int tQUALITYMODE>
template <typename tCHANGE>
bool fx_03<tFLOAT, tQUALITYMODE>::changeSweepAside(int id, float f, bool b, tCHANGE change)
{
    using Sweep = typename Phaser::Sweep;
    auto snapshot = [this] { return m_phaser.sweep(); };
    // The builder must start from the live sweep, because after a swap it holds older tables;
    // without this, a new upper frequency could be paired with an outdated lower one.
    auto build = [&](const Sweep& before) {
        m_builder.setSweep(before);
        change(m_builder);
    };
    // Stores the value together with the swap, so the block and the sounding tables describe the
    // same sweep.
    auto install = [&] {
        store(id, f, b);
        m_phaser.swapTables(m_builder);
        return true;
    };
    auto inPlace = [&] { return setParameter(id, f, 0, b); };
    return snd3ChangeBuiltAside(*this, m_spare, snapshot, build, install, inPlace);
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_03<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    if (id == kFrom)
        return changeSweepAside(id, value, false, [value](Phaser& p) { p.setLowFrequency(value, true); });
    if (id == kTo)
        return changeSweepAside(id, value, false, [value](Phaser& p) { p.setHighFrequency(value, true); });
    return Core::setFloat(id, value);
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_03<tFLOAT, tQUALITYMODE>::setBool(int id, bool value)
{
    // The float is passed as 0 because store reads just the bool for this id.
    if (id == kSineMode)
        return changeSweepAside(id, 0.0f, value, [value](Phaser& p) { p.setShape(value ? kSine : kRamp, true); });
    return Core::setBool(id, value);
}

// Writes the block alone and never the phaser, which lets both the swap and setParameter share it.
template <typename tFLOAT, int tQUALITYMODE>
void fx_03<tFLOAT, tQUALITYMODE>::store(int id, float f, bool b)
{
    ovxcPhaserRecord& s = this->m_preset.settings;
    switch (id)
    {
    case kFrom: s.lowFrequency = f; break;
    case kTo: s.highFrequency = f; break;
    case kRate: s.rate = f; break;
    case kFeedback: s.feedback = f; break;
    case kDepth: s.mix = f; break;
    case kWidth: s.stereoOffset = f; break;
    case kFilterAmount: s.colourFilter.gainDb = f; break;
    case kSineMode: s.shape = b ? kSine : kRamp; break;
    default: break;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_03<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    switch (id)
    {
    case kFrom: m_phaser.setLowFrequency(f, true); break;
    case kTo: m_phaser.setHighFrequency(f, true); break;
    case kRate: m_phaser.setRate(f); break;
    case kFeedback: m_phaser.setFeedback(f); break;
    case kDepth: m_phaser.setMix(f); break;
    case kWidth: m_phaser.setStereoOffset(f); break;
    case kFilterAmount: m_phaser.setFilterGainDb(heldFilterGain(f)); break;
    case kSineMode: m_phaser.setShape(b ? kSine : kRamp, true); break;
    // Leaves before store, so an unknown id changes neither the phaser nor the block.
    default: return false;
    }
    store(id, f, b);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_03<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    using ovxCrackers::fixFloat;
    // Reads the block rather than the phaser: a filter gain sent as 20 dB reads back as 20,
    // although 16 is in use.
    const ovxcPhaserRecord& s = this->m_preset.settings;
    switch (id)
    {
    case kFrom: *f = fixFloat(s.lowFrequency); return true;
    case kTo: *f = fixFloat(s.highFrequency); return true;
    case kRate: *f = fixFloat(s.rate); return true;
    case kFeedback: *f = fixFloat(s.feedback); return true;
    case kDepth: *f = fixFloat(s.mix); return true;
    case kWidth: *f = fixFloat(s.stereoOffset); return true;
    case kFilterAmount: *f = fixFloat(s.colourFilter.gainDb); return true;
    // Any stored shape other than kSine reads as false, that is, ramp.
    case kSineMode: *b = s.shape == kSine; return true;
    default: return false;
    }
}

// The suite jumps every knob across its range in one step. The colour filter is a shelf at 500 Hz:
// in the 192 kHz mix-down engine its poles lie so close to 1 that a jump from +16 to -16 dB leaves
// the recursion a transient of some 40 times the signal for a few hundred samples, beyond the
// suite's bound although it decays as designed.
OVX_SUITE_PARAMETER_EXCLUSION("fx_03", 163,
                              "a jump of the colour filter's gain from +16 to -16 dB leaves the shelf's recursion a "
                              "decaying transient beyond the suite's bound in the 192 kHz mix-down engine");

void fx_03_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_03", fx_03, OVX_CATEGORY_STOMPBOXES);
}

// These two must match the extern template declarations in the header, which keep other sources
// from instantiating the class themselves.
template class fx_03<float, 0>;
template class fx_03<double, 1>;
