/*
 * Runs each sample through two standing phasers in series, splits the result at a crossover,
 * delays the low part against the high, blends in a coloured reverb and mixes that with the
 * untouched input. OnPrepare designs these parts from the preset block and must run before audio,
 * since it sizes the delay lines and rooms. The block keeps control values as they were written,
 * while setParameter and OnPrepare derive the held values that processBlock uses. Filter, delay
 * and reverb memories are kept per channel and carry over from block to block.
 */
#include "fx_volume.h"

#include "Snd3Reverb.h"
#include "ovxcGenericNative.h"
#include "ovxcFilterHistory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_volume";

// What a non-finite sample left in a colouring stage: its allpass memories, its fed-back sample
// and its colour filter's history.
template <typename tFLOAT, int tQUALITYMODE>
void clearNonFinite(ovxcPhaser<tFLOAT, tQUALITYMODE>& phaser)
{
    // Finite memories are left alone; only values that are not numbers or are infinite get
    // replaced.
    for (auto& stage : phaser.m_stages)
        for (tFLOAT& memory : stage)
            ovxcClearNonFinite(memory);
    // This sample is fed back into the stages, so a NaN left here would return in every later
    // output.
    ovxcClearNonFinite(phaser.m_feedbackMemory);
    ovxcClearNonFinite(phaser.m_colourFilter);
}

// The enhancer's crossover, held at 20 Hz or above (the filter holds it below half the rate): a
// corner of a few millihertz puts the high pass's poles so close to 1 that single precision no
// longer keeps them inside the unit circle.
float crossoverHz(float stored)
{
    // fixFloat has to come first: std::max compares with <, which is false for a NaN, so it would
    // hand a NaN in its first argument straight through. A stored 5 becomes 20, and 2270 stays
    // 2270.
    return std::max(ovxCrackers::fixFloat(stored), 20.0f);
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_volume<tFLOAT, tQUALITYMODE>::fx_volume(Sn_miscNativeAccess* engine) : Base(engine)
{
    // While a base constructor runs, a virtual call cannot reach this class's override, so the
    // defaults are written here.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_volume<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    FX_VOLUME_BLOCK& b = this->m_preset;
    b.lowsDepth = 0.0f;
    b.highsDepth = 1.5f;
    snd3SetFilterRecord(b.lowsColour, 100.0f, 6.0f, 0.3f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(b.highsColour, 1234.0f, 6.0f, 0.5f, OVX_FILTER_HIGH_SHELF);
    b.enhancerFrequency = 2270.0f;
    b.enhancerDelayMs = 3.0f;
    b.reverbLengthMs = 1200.0f;
    b.reverbAmount = 7.0f;
    snd3SetFilterRecord(b.ambience[0], 250.0f, 3.0f, 0.5f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(b.ambience[1], 350.0f, -7.0f, 0.7f, OVX_FILTER_EQUALIZER);
    snd3SetFilterRecord(b.ambience[2], 3350.0f, 0.0f, 0.7f, OVX_FILTER_LOW_PASS);
    // No dry share means a mix of 100, which agrees with the member initialisers (input gain 0,
    // processed gain 1), just as the reverb amount of 7 percent agrees with the initial 0.07.
    // Change a default here and its initialiser together.
    b.dryShare = 0.0f;
}

// Only the depth and the colour filter come from the preset. The sweep range and rate are
// constants passed by OnPrepare, and the remaining fields are the same for both colouring stages.
template <typename tFLOAT, int tQUALITYMODE>
ovxcPhaserRecord fx_volume<tFLOAT, tQUALITYMODE>::phaserRecord(float lowHz, float highHz, float rate, float depth,
                                                               const ovxcFilterRecord& colour)
{
    ovxcPhaserRecord r;
    r.lowFrequency = lowHz;
    r.highFrequency = highHz;
    r.rate = rate;
    r.feedback = 2.0f;
    r.mix = ovxcKnobValue(depth, 0.0f, 10.0f);  // a wet share beyond 1 would turn the dry signal over
    r.stereoOffset = 10.0f;
    r.linearSweep = ovxcRecordSwitch::kOn;
    r.shape = 0;
    r.preDelayMs = 0.0f;
    r.colourFilter = snd3FilterRecordForUse(colour);
    std::memset(r.reserved, 0, sizeof r.reserved);
    return r;
}

// Each filter page edits the one filter beside its record (the colouring pages their phaser's
// colour filter).
template <typename tFLOAT, int tQUALITYMODE>
bool fx_volume<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    FX_VOLUME_BLOCK& b = this->m_preset;
    constexpr int kColouringFlags = 131082;
    // The dialog gets pointers into this module's own block and filters, which stay valid only as
    // long as the module lives.
    dialog->addGenfilter(&b.lowsColour, &m_lows.m_colourFilter, 1, "Stereo, Lows, coloring", kColouringFlags);
    dialog->addGenfilter(&b.highsColour, &m_highs.m_colourFilter, 1, "Stereo, Highs, coloring", kColouringFlags);
    dialog->advanceColumn();
    dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog->advanceColumn();
    const char* captions[3] = {"Ambience coloring A", "Ambience coloring B", "Ambience coloring C"};
    for (int k = 0; k < 3; ++k)
        dialog->addGenfilter(&b.ambience[k], &m_ambience[k], 1, captions[k], 0);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_volume<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    // Only audio memories are reset here. No setter or design runs, so delay times, room size and
    // gains stay as they were.
    for (auto& room : m_reverb)
        room.clearTail();
    for (auto& line : m_enhancer)
        line.clear();
    m_crossover.clearHistory();
    for (Filter& filter : m_ambience)
        filter.clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_volume<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_volume");
    const FX_VOLUME_BLOCK& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    const tFLOAT fs = tFLOAT(rate);

    // The colouring stages never sweep: each channel reads its table at a fixed phase.
    const tFLOAT hostRate = tFLOAT(ovxHostRateOf<tQUALITYMODE>(rate));
    m_lows.setup(fs, phaserRecord(125.0f, 1550.0f, 0.05f, b.lowsDepth, b.lowsColour), hostRate);
    m_highs.setup(fs, phaserRecord(525.0f, 2550.0f, 0.1f, b.highsDepth, b.highsColour), hostRate);
    for (Phaser* phaser : {&m_lows, &m_highs})
    {
        // This follows setup, which was given the record's sweep rate of 0.05 or 0.1 Hz; stopping
        // the sweep earlier would leave setup to start it again.
        phaser->setRate(0.0f);
        phaser->m_phase[0] = tFLOAT(kLeftPhase);
        phaser->m_phase[1] = tFLOAT(kRightPhase);
        clearNonFinite(*phaser);
    }
    for (int k = 0; k < 3; ++k)
    {
        ovxcRedesign(m_ambience[k], [&](auto& f) { snd3DesignFromRecord(f, fs, b.ambience[k]); });
        ovxcClearNonFinite(m_ambience[k]);
    }
    m_crossover.initHighPass(fs, tFLOAT(crossoverHz(b.enhancerFrequency)), tFLOAT(0.5f));
    ovxcClearNonFinite(m_crossover);

    const float length = ovxCrackers::fixFloat(b.reverbLengthMs);
    for (int c = 0; c < 2; ++c)
    {
        // A tenth of a second, the same 100 ms that setEnhancerDelay holds the delay to: 4800
        // samples at 48000 Hz. The delay is set after this loop, once both lines have their
        // length.
        m_enhancer[c].setLength(static_cast<int>(rate * 0.1f));
        // The channel number is the one argument in which the two rooms differ.
        m_reverb[c].setup(fs, tFLOAT(length * 0.001f), tFLOAT(c), hostRate);
        ovxcClearNonFinite(m_reverb[c].m_damping);
    }
    setEnhancerDelay(ovxCrackers::fixFloat(b.enhancerDelayMs));
    m_reverbAmount = ovxcKnobValue(b.reverbAmount, 0.0f, 100.0f) * 0.01f;
    // Going through the parameter path gives the room the same size a turn of the knob would, and
    // writes the repaired length back into the block.
    this->setFloat(kReverbLength, length);
    // The kMix case is the one place that derives the input and processed gains, so a loaded dry
    // share takes effect through this call.
    this->setFloat(kMix, 100.0f - ovxCrackers::fixFloat(b.dryShare));
}

// The low band's delay against the high band: ms held to 0..100 (the line's length) before it
// becomes a sample count, then at least one sample. The lines keep their contents.
template <typename tFLOAT, int tQUALITYMODE>
void fx_volume<tFLOAT, tQUALITYMODE>::setEnhancerDelay(float stored)
{
    const float ms = ovxcKnobValue(stored, 0.0f, kEnhancerMs);
    // The cast drops the fraction: 2.5 ms at 44100 Hz is 110.25, so 110 samples.
    const int samples = static_cast<int>(ms * 0.001f * this->getHostSampleRate());
    for (auto& line : m_enhancer)
        line.setDelay(samples);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_volume<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Filters, lines and rooms exist for two channels; further buffers are left untouched.
    const int channels = std::min(channelCount, 2);
    const tFLOAT r = tFLOAT(m_reverbAmount);
    const tFLOAT keep = tFLOAT(1) - r;
    const tFLOAT inputGain = tFLOAT(m_inputGain);
    const tFLOAT processedGain = tFLOAT(m_processedGain);
    for (int c = 0; c < channels; ++c)
    {
        tFLOAT* x = buffers[c].data;
        auto& line = m_enhancer[c];
        auto& room = m_reverb[c];
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT s = x[i];
            if (!snd3IsFinite(s))
                continue;  // passes as it came and settles in no line, reverb or filter
            const tFLOAT w = m_highs.process(m_lows.process(s, c), c);
            const tFLOAT h = m_crossover.processBiquad(w, c);
            // The low band is what the high pass removed, so without a delay the two would add up
            // to w again. The enhancer therefore shifts the bands in time and does not change
            // their levels.
            tFLOAT n = h + line.process(w - h);
            // At amount 0 the room and its three filters are not run at all, and their memories
            // stand still.
            if (m_reverbAmount != 0.0f)
            {
                tFLOAT coloured = room.processReduced(n);
                for (Filter& filter : m_ambience)
                    coloured = filter.processBiquad(coloured, c);
                // A crossfade whose weights sum to 1: an amount of 7 gives 0.93 of n plus 0.07 of
                // the coloured room.
                n = n * keep + coloured * r;
            }
            // The dry part is s, the sample before any colouring, not w.
            x[i] = s * inputGain + n * processedGain;
        }
    }
}

// The block stores f as it came, while the live objects get the repaired and held value. An
// unknown id returns false and changes nothing.
template <typename tFLOAT, int tQUALITYMODE>
bool fx_volume<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    FX_VOLUME_BLOCK& b = this->m_preset;
    const float v = ovxCrackers::fixFloat(f);
    switch (id)
    {
    case kReverbLength:
        b.reverbLengthMs = f;
        for (auto& channel : m_reverb)
            channel.setSize(tFLOAT(snd3RoomSize(v)));
        return true;
    case kEnhancerFrequency:
        b.enhancerFrequency = f;
        // Takes f rather than v because crossoverHz does its own repair.
        m_crossover.setFrequency(tFLOAT(crossoverHz(f)));
        return true;
    case kEnhancerDelay:
        b.enhancerDelayMs = f;
        setEnhancerDelay(v);
        return true;
    case kMix:
    {
        // The block holds the complement of the control: a mix of 70 stores 30 and gives gains of
        // 0.3 and 0.7. A mix of 130 stores -30, but the gains stop at 0 and 1.
        b.dryShare = 100.0f - f;
        m_inputGain = 0.01f * (100.0f - ovxcKnobValue(v, 0.0f, 100.0f));
        m_processedGain = 1.0f - m_inputGain;
        return true;
    }
    case kLowsDepth:
        b.lowsDepth = f;
        m_lows.setMix(ovxcKnobValue(v, 0.0f, 10.0f));
        return true;
    case kHighsDepth:
        b.highsDepth = f;
        m_highs.setMix(ovxcKnobValue(v, 0.0f, 10.0f));
        return true;
    case kReverbAmount:
        b.reverbAmount = f;
        m_reverbAmount = ovxcKnobValue(v, 0.0f, 100.0f) * 0.01f;
        return true;
    case kLowsGain:
        b.lowsColour.gainDb = f;
        m_lows.setFilterGainDb(snd3HeldFilterGainDb(f));
        return true;
    case kHighsGain:
        b.highsColour.gainDb = f;
        m_highs.setFilterGainDb(snd3HeldFilterGainDb(f));
        return true;
    default:
        return false;
    }
}

// Reports the stored setting, not the held one in use: a lows depth of 15 reads back as 15 while
// the phaser runs at 10. Only f is written, and an unknown id leaves it untouched.
template <typename tFLOAT, int tQUALITYMODE>
bool fx_volume<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const FX_VOLUME_BLOCK& b = this->m_preset;
    switch (id)
    {
    case kReverbLength: *f = ovxCrackers::fixFloat(b.reverbLengthMs); return true;
    case kEnhancerFrequency: *f = ovxCrackers::fixFloat(b.enhancerFrequency); return true;
    case kEnhancerDelay: *f = ovxCrackers::fixFloat(b.enhancerDelayMs); return true;
    case kMix: *f = 100.0f - ovxCrackers::fixFloat(b.dryShare); return true;
    case kLowsDepth: *f = ovxCrackers::fixFloat(b.lowsDepth); return true;
    case kHighsDepth: *f = ovxCrackers::fixFloat(b.highsDepth); return true;
    case kReverbAmount: *f = ovxCrackers::fixFloat(b.reverbAmount); return true;
    case kLowsGain: *f = ovxCrackers::fixFloat(b.lowsColour.gainDb); return true;
    case kHighsGain: *f = ovxCrackers::fixFloat(b.highsColour.gainDb); return true;
    default: return false;
    }
}

void fx_volume_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_volume", fx_volume, OVX_CATEGORY_EFFECTS);
}

// The member bodies live in this source and the header declares these two instantiations extern,
// so another sample type or quality mode needs a line in both places to link.
template class fx_volume<float, 0>;
template class fx_volume<double, 1>;
