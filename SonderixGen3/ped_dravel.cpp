/*
 * Turns stored pedal settings into gains and filter values, and runs the audio through them.
 * OnPrepare gives the filters and diode the host rate, then sends each stored setting through
 * setFloat, so setParameter is where the block's values become the members the audio code reads.
 * processBlock splits the buffers into a pair or single channels, and processChannels works on
 * them in short runs. The preset block keeps values as they were set; limits apply where gains are
 * derived. Until OnPrepare has run, both gains are 0.
 */
#include "ped_dravel.h"

#include "ovxCrackers.h"
#include "ovxSuiteExclusions.h"
#include "ovxTrace.h"
#include "ovxcNonFiniteState.h"
#include "ovxcGenericNative.h"
#include "ovxcLaneLoops.h"
#include "ovxcRecordFields.h"
#include "ovxcSectionLanes.h"
#include "ovxcTapers.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kSource = "SonderixGen3/ped_dravel";
constexpr float kInputCorner = 720.484f;  // Hz
constexpr float kClipCorner = 723.431f;   // Hz

// The tone curve: (position u, value) pairs from the top of the knob to the bottom.
constexpr float kToneHz[] = {1.0f, 3200.0f, 0.95f, 700.0f, 0.9f, 387.0f, 0.8f, 224.0f, 0.65f, 80.0f, 0.5f, 36.0f,
                             0.35f, 80.0f, 0.2f, 224.0f, 0.1f, 387.0f, 0.05f, 700.0f, 0.0f, 3200.0f};
// Uses the same positions as kToneHz, so one u picks a matching corner and gain. The corners
// mirror around u = 0.5 and the gains change sign there: 0.65 gives 80 Hz at +0.25 dB, 0.35 gives
// 80 Hz at -0.25 dB.
constexpr float kToneDb[] = {1.0f, 14.0f, 0.95f, 5.0f, 0.9f, 3.0f, 0.8f, 1.4f, 0.65f, 0.25f, 0.5f, 0.0f,
                             0.35f, -0.25f, 0.2f, -1.4f, 0.1f, -3.0f, 0.05f, -5.0f, 0.0f, -14.0f};

// The ranges the controls give; a stored value beyond them is held to them where it is used.
constexpr float kDriveMax = 10.0f;
constexpr float kVolumeDb = 32.0f;
// Bounds the mid peak's gain as well as the bass shelf's.
constexpr float kShelfDb = 24.0f;
}  // namespace

using ovxCrackers::fixFloat;

// The filters get a placeholder rate here; OnPrepare sets the host's rate before audio runs.
template <typename tFLOAT, int tQUALITYMODE>
ped_dravel<tFLOAT, tQUALITYMODE>::ped_dravel(Sn_miscNativeAccess* engine)
    : ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, PED_DRAVEL_DATA>(engine),
      inputFilter(1, 44100), clipFilter(1, 44100), toneFilter(1, 44100), bassFilter(1, 44100), midFilter(1, 44100)
{
    // A virtual call in a constructor reaches this class's own version, which is the one wanted
    // here.
    writeDefaults();
    // The two guard words are the first and last data members, so a new member has to be declared
    // between them to be covered by the check.
    this->pCheckGuardBytes00 = &m_guardStart;
    this->guardPresetBlock();
    this->pCheckGuardBytes03 = &m_guardEnd;
}

template <typename tFLOAT, int tQUALITYMODE>
ped_dravel<tFLOAT, tQUALITYMODE>::~ped_dravel()
{
    if (this->traceCorruptGuardBytes())
        trace(kSource, __LINE__, OVX_LOG_BUG, "Module %s had corrupt guard bytes when it was deleted", moduleName());
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_dravel<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    // Only the stored values are set here. Tone 5 and 0 dB for bass and mid are the flat settings;
    // the gains and filters follow when OnPrepare sends the values on.
    PED_DRAVEL_DATA& block = this->m_preset;
    block.drive = 2.0f;
    block.tone = 5.0f;
    block.volume = 0.0f;
    block.germanium = 0;
    block.mix = 100.0f;
    block.bassDb = 0.0f;
    block.midDb = 0.0f;
}

// Holds the drive to 0..10 without changing the stored value. The input gain and the volume both
// read it from here, so they agree on the drive when the block holds a larger one.
template <typename tFLOAT, int tQUALITYMODE>
float ped_dravel<tFLOAT, tQUALITYMODE>::driveInUse() const
{
    return ovxcKnobValue(this->m_preset.drive, 0.0f, kDriveMax);
}

// Builds the diode from a fresh record for the type the switch word asks for. It reads both the
// block and the host rate, so it has to run again after a change of either.
template <typename tFLOAT, int tQUALITYMODE>
void ped_dravel<tFLOAT, tQUALITYMODE>::configureDiode()
{
    ovxcDiodeRecord record;
    ovxcDiode<tFLOAT, tQUALITYMODE>::clearRecord(&record);
    ovxcDiode<tFLOAT, tQUALITYMODE>::setDefaultRecord(ovxcRecordSwitch::isOn(this->m_preset.germanium) ? 2 : 1, &record);
    diode.configure(static_cast<tFLOAT>(this->getHostSampleRate()), &record, true);
}

template <typename tFLOAT, int tQUALITYMODE>
typename ped_dravel<tFLOAT, tQUALITYMODE>::ToneSetting ped_dravel<tFLOAT, tQUALITYMODE>::toneSetting(float tone)
{
    // A logarithmic knob around the flat middle: u = 0.5 +- 0.5 ln(1000 q + 1) / ln 1001.
    const float t = 0.1f * tone - 0.5f;
    // At tone 5 the sign does not matter: q is 0, the logarithm is 0 and u is exactly 0.5. Tone
    // 7.5 gives t = 0.25 and q = 0.5, so u = 0.5 + 0.5 * ln 501 / ln 1001, about 0.95, which means
    // some 700 Hz and +5 dB.
    const float s = t > 0.0f ? 1.0f : -1.0f;
    const float q = 2.0f * std::fabs(t);
    float u;
    // The double build does this step in double and rounds only the result, while the float build
    // stays in single precision throughout, so the two can differ in the last digits.
    if constexpr (tQUALITYMODE == 1)
        u = static_cast<float>(0.5 + s * 0.5 * std::log(1000.0 * q + 1.0) / std::log(1001.0));
    else
        u = 0.5f + s * 0.5f * std::log(1000.0f * q + 1.0f) / std::log(1001.0f);
    return {interpolateBreakpoints(kToneHz, u), interpolateBreakpoints(kToneDb, u)};
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_dravel<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "ped_dravel<double, 1>::OnPrepare" : "ped_dravel<float, 0>::OnPrepare");
    const tFLOAT r = static_cast<tFLOAT>(this->getHostSampleRate());
    configureDiode();
    // Sending the drive also sends the volume, because setParameter derives the output gain from
    // both. That is why the volume has no line of its own in this method.
    this->setFloat(OVX_PARAM_DRAVEL_DRIVE_OLD, fixFloat(this->m_preset.drive));

    inputFilter.initHighPass(r, tFLOAT(kInputCorner), tFLOAT(0.5f));
    clipFilter.initLowPass(r, tFLOAT(kClipCorner), tFLOAT(0.5f));
    // Only the rate and type are set here; the corner and gain arrive when the tone is sent below,
    // so that send must come after these two lines.
    toneFilter.setSampleRate(r);
    toneFilter.setType(OVX_FILTER_HIGH_SHELF);
    // The bass and mid filters start at 0 dB and get their stored gains from the last two sends.
    bassFilter.initLowShelf(r, tFLOAT(190), tFLOAT(0), tFLOAT(0.5f));
    midFilter.initEqualizer(r, tFLOAT(450), tFLOAT(0), tFLOAT(0.5f));

    const float tone = fixFloat(this->m_preset.tone);
    const float mix = fixFloat(this->m_preset.mix);
    const float bass = fixFloat(this->m_preset.bassDb);
    const float mid = fixFloat(this->m_preset.midDb);
    this->setFloat(OVX_PARAM_DRAVEL_TONE_OLD, tone);
    this->setFloat(OVX_PARAM_DRAVEL_MIX_OLD, mix);
    // The block stores decibels, so the dB ids are used. The panel ids would apply the 0..10
    // conversion to a value that is already in dB.
    this->setFloat(OVX_PARAM_DRAVEL_BASS_DB, bass);
    this->setFloat(OVX_PARAM_DRAVEL_MID_DB, mid);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_dravel<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(inputFilter, clipFilter, toneFilter, bassFilter, midFilter);
}

// Stores the value as given, then updates whatever is derived from it. Paired ids share one case
// and do the same work; an unknown id changes nothing and returns false.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_dravel<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int, bool on)
{
    PED_DRAVEL_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_DRAVEL_DRIVE:
    case OVX_PARAM_DRAVEL_DRIVE_OLD:
        block.drive = value;
        // Drive 0 gives a gain of 10, the default 2 gives 30 and the top of the knob gives 110.
        inputGain = static_cast<tFLOAT>((driveInUse() + 1.0f) * 10.0f);
        // The volume falls with the drive.
        this->setFloat(OVX_PARAM_DRAVEL_VOLUME_OLD, fixFloat(block.volume));
        return true;
    case OVX_PARAM_DRAVEL_TONE:
    case OVX_PARAM_DRAVEL_TONE_OLD:
    {
        block.tone = value;
        const ToneSetting setting = toneSetting(fixFloat(value));
        toneFilter.setFrequency(tFLOAT(setting.frequency));
        toneFilter.setGainDb(tFLOAT(setting.gainDb));
        return true;
    }
    case OVX_PARAM_DRAVEL_VOLUME:
    case OVX_PARAM_DRAVEL_VOLUME_OLD:
    {
        block.volume = value;
        // The silence value is a marker, so it is compared before any arithmetic and turned into a
        // gain of exactly 0. Otherwise 16 dB and the drive's share come off: volume 0 at drive 2
        // is -16.5 dB, a gain of about 0.15.
        const float volume = ovxcKnobLevelDb(value, -kVolumeDb, kVolumeDb);
        outputGain = static_cast<tFLOAT>(volume == ovxSilenceDb ? 0.0f : ovxDbToLinear(volume - 16.0f - 0.25f * driveInUse()));
        return true;
    }
    case OVX_PARAM_DRAVEL_GERMANIUM:
        // The word is stored first because configureDiode reads the type from the block.
        block.germanium = on ? ovxcRecordSwitch::kOn : 0;
        configureDiode();
        return true;
    case OVX_PARAM_DRAVEL_MIX:
    case OVX_PARAM_DRAVEL_MIX_OLD:
        block.mix = value;
        ovxcMixShares(value, wet, dry);
        return true;
    case OVX_PARAM_DRAVEL_BASS_DB:
        block.bassDb = value;
        bassFilter.setGainDb(tFLOAT(ovxcKnobValue(value, -kShelfDb, kShelfDb)));
        return true;
    case OVX_PARAM_DRAVEL_BASS:
        // Maps the panel's 0, 5 and 10 to -8, 0 and +8 dB. Both bass ids write the same field, so
        // the last one set wins.
        block.bassDb = 1.6f * value - 8.0f;
        bassFilter.setGainDb(tFLOAT(ovxcKnobValue(block.bassDb, -kShelfDb, kShelfDb)));
        return true;
    case OVX_PARAM_DRAVEL_MID_DB:
        block.midDb = value;
        midFilter.setGainDb(tFLOAT(ovxcKnobValue(value, -kShelfDb, kShelfDb)));
        return true;
    case OVX_PARAM_DRAVEL_MID:
        block.midDb = 1.6f * value - 8.0f;
        midFilter.setGainDb(tFLOAT(ovxcKnobValue(block.midDb, -kShelfDb, kShelfDb)));
        return true;
    default: return false;
    }
}

// Reads the block, not the derived members, so the limits used for the sound are not applied here:
// a drive above 10 is not cut by driveInUse. The switch answers through b, the other ids through
// f.
template <typename tFLOAT, int tQUALITYMODE>
bool ped_dravel<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const PED_DRAVEL_DATA& block = this->m_preset;
    switch (id)
    {
    case OVX_PARAM_DRAVEL_DRIVE:
    case OVX_PARAM_DRAVEL_DRIVE_OLD: *f = fixFloat(block.drive); return true;
    case OVX_PARAM_DRAVEL_TONE:
    case OVX_PARAM_DRAVEL_TONE_OLD: *f = fixFloat(block.tone); return true;
    case OVX_PARAM_DRAVEL_VOLUME:
    case OVX_PARAM_DRAVEL_VOLUME_OLD: *f = fixFloat(block.volume); return true;
    case OVX_PARAM_DRAVEL_GERMANIUM: *b = ovxcRecordSwitch::isOn(block.germanium); return true;
    case OVX_PARAM_DRAVEL_MIX:
    case OVX_PARAM_DRAVEL_MIX_OLD: *f = fixFloat(block.mix); return true;
    case OVX_PARAM_DRAVEL_BASS_DB: *f = fixFloat(block.bassDb); return true;
    // The inverse of the panel mapping in setParameter. A gain set through the dB id can fall
    // outside the panel's range: +24 dB reads back as 20.
    case OVX_PARAM_DRAVEL_BASS: *f = (fixFloat(block.bassDb) + 8.0f) / 1.6f; return true;
    case OVX_PARAM_DRAVEL_MID_DB: *f = fixFloat(block.midDb); return true;
    case OVX_PARAM_DRAVEL_MID: *f = (fixFloat(block.midDb) + 8.0f) / 1.6f; return true;
    default: return false;
    }
}

// Each sample exactly as the single steps give it: input high pass, diode, clip low pass, tone,
// bass and mid filters, mix. A run at a time: first the input high pass, its histories in locals,
// then the diode over the run it gives, then the other four filters as a lane cascade over the
// clipped run, then the mix. tCHANNELS channels (1 or 2) from channel slot `first` on.
template <typename tFLOAT, int tQUALITYMODE>
template <int tCHANNELS>
void ped_dravel<tFLOAT, tQUALITYMODE>::processChannels(tFLOAT* const (&channels)[tCHANNELS], int frames,
                                                       int first) noexcept
{
    constexpr int C = tCHANNELS;
    // The length of the stack buffer per channel. Longer blocks are cut up: 600 frames run as 256,
    // 256 and 88.
    constexpr int kRun = 256;
    const tFLOAT gain = inputGain, dryShare = dry, wetShare = wet, level = outputGain;
    // These are working copies of the input filter's histories, one per channel. They carry over
    // from run to run and must be put back at the end, or the next block would start from old
    // histories.
    typename Filter::FirstOrderLocal input[C];
    for (int c = 0; c < C; ++c)
        input[c] = inputFilter.firstOrderLocal(first + c);
    ovxcCascadeSection<Filter, C> sections[4];
    // The order here is the order the signal passes through the filters.
    Filter* const filters[4] = {&clipFilter, &toneFilter, &bassFilter, &midFilter};
    for (int k = 0; k < 4; ++k)
    {
        for (int c = 0; c < C; ++c)
        {
            sections[k].filter[c] = filters[k];
            sections[k].slot[c] = first + c;
        }
        // Only the mid peak, the last of the four, is second order.
        sections[k].biquad = k == 3;
    }
    tFLOAT run[C][kRun];
    tFLOAT* stream[C];
    for (int c = 0; c < C; ++c)
        stream[c] = run[c];
    for (int at = 0; at < frames; at += kRun)
    {
        const int m = std::min(kRun, frames - at);
        // The input high pass alone, then the diode over its run (its lookups wait on no
        // recursion, so that they go a register of lanes at a time); the clipped part joins the
        // signal before the drive.
        for (int i = 0; i < m; ++i)
            for (int c = 0; c < C; ++c)
                run[c][i] = input[c].step(gain * channels[c][at + i]);
        for (int c = 0; c < C; ++c)
        {
            // The diode works in place, so run then holds the clipped signal alone. The channel
            // buffer still holds the untouched input, which is added next and is needed again for
            // the dry share.
            diode.processRun(run[c], run[c], m);
            const tFLOAT* x = channels[c] + at;
            tFLOAT* y = run[c];
            ovxcInLanes<tFLOAT>(m, [&]<typename L>(int i, L) {
                ovxcStore(y + i, L(ovxcLoad<L>(x + i) + ovxcLoad<L>(y + i)));
            });
        }
        ovxcSectionLanesRun<tFLOAT>(sections, 4, stream, m);
        for (int c = 0; c < C; ++c)
        {
            // The input is overwritten only here, after its last use. The dry share is raised by
            // 10 before the common level: fully dry at volume 0 and drive 0 that is +20 - 16 = +4
            // dB.
            tFLOAT* io = channels[c] + at;
            const tFLOAT* wetRun = run[c];
            ovxcInLanes<tFLOAT>(m, [&]<typename L>(int i, L) {
                const L x = ovxcLoad<L>(io + i);
                ovxcStore(io + i, L(((x * dryShare) * tFLOAT(10) + ovxcLoad<L>(wetRun + i) * wetShare) * level));
            });
        }
    }
    for (int c = 0; c < C; ++c)
        inputFilter.put(input[c], first + c);
}

template <typename tFLOAT, int tQUALITYMODE>
void ped_dravel<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Channels past the second are left as they are, and a count of 0 does nothing.
    const int channels = std::min(channelCount, 2);
    if (channels == 2)
    {
        tFLOAT* const pair[2] = {buffers[0].data, buffers[1].data};
        processChannels(pair, frames, 0);
        return;
    }
    // Two channels have already returned, so this handles at most one, on slot 0.
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* const one[1] = {buffers[c].data};
        processChannels(one, frames, c);
    }
}

OVX_SUITE_EXCLUSION("ped_dravel", ovxSuiteCheck::hostilePresets,
                    "a block with every value huge is held to every knob's top at once (drive 10, volume +32 dB, "
                    "bass and mid +24 dB), which lifts the suite's half-scale noise to about 105; the module's own "
                    "table of damaged blocks checks finite output");

void ped_dravel_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("ped_dravel", ped_dravel, OVX_CATEGORY_STOMPBOXES);
}

// The template bodies are in this source file, so other files can link only against these two
// instantiations.
template class ped_dravel<float, 0>;
template class ped_dravel<double, 1>;
