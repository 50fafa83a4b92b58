/*
 * Keeps the chorus pedal's preset block and its two voices in step. A prepare builds both voices
 * from a copy of the block's settings; later parameter changes write the block and both voices
 * together, and processing sends each channel through the voice of its own index. The id switches
 * in field() and applyToVoice() must cover the same ids, one leading to the stored float and the
 * other to the voice's setter. Depth has a path of its own in setFloat, because its tables take
 * long enough to compute that they are built outside the engine lock.
 */
#include "chorus.h"

#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/chorus";
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
chorus<tFLOAT, tQUALITYMODE>::chorus(Sn_miscNativeAccess* engine) : Base(engine)
{
    // Inside a constructor the virtual call resolves to this class's own version, so the block
    // holds the pedal's defaults before a prepare reads it.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void chorus<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    ovxcChorusRecord& s = this->m_preset.settings;
    s.speed = 0.1f;
    s.depth = 2.0f;
    s.feedback = 4.0f;
    s.delayMs = 20.0f;
    s.bufferLength = 200.0f;
    s.width = 9.0f;
    s.mixPercent = 90.0f;
    s.coloring = 5.0f;
    snd3SetFilterRecord(s.coloringFilter[0], 278.0f, 6.0f, 0.5f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(s.coloringFilter[1], 1678.0f, 16.0f, 0.5f, OVX_FILTER_HIGH_SHELF);
    snd3SetFilterRecord(s.coloringFilter[2], 5678.0f, 0.0f, 0.7f, OVX_FILTER_LOW_PASS);
}

template <typename tFLOAT, int tQUALITYMODE>
bool chorus<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    static const char* const kCaptions[3] = {"Filter coloring 1", "Filter coloring 2", "Filter coloring 3"};
    Voice& v = m_voices[0];
    // Each page pairs a stored record with the live filter of voice 0. Voice 1's filters are not
    // passed; they are built from the stored records in OnPrepare.
    typename Voice::Filter* filters[3] = {&v.coloring1, &v.coloring2, &v.coloring3};
    for (int k = 0; k < 3; ++k)
        dialog->addGenfilter(&this->m_preset.settings.coloringFilter[k], filters[k], 1, kCaptions[k], 0);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void chorus<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "chorus");
    // The colouring filters as the stage designs them: a damaged record's boosts held.
    ovxcChorusRecord settings = this->m_preset.settings;
    // The loop changes the local copy by reference, so the block keeps its records exactly as
    // stored.
    for (ovxcFilterRecord& record : settings.coloringFilter)
        record = record.heldForUse();
    const float fs = this->getHostSampleRate();
    for (int k = 0; k < 2; ++k)
        m_voices[k].setup(fs, settings, k, static_cast<float>(ovxHostRateOf<tQUALITYMODE>(fs)));
}

template <typename tFLOAT, int tQUALITYMODE>
void chorus<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    for (Voice& voice : m_voices)
        voice.clearSignal();
}

template <typename tFLOAT, int tQUALITYMODE>
void chorus<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFinite(m_voices);
}

template <typename tFLOAT, int tQUALITYMODE>
void chorus<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // The channel number picks the voice, so it must stay below 2, the size of m_voices. The
    // voices share no delay line or filter memory, which keeps the channels apart.
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this](tFLOAT x, int c) { return m_voices[c].processChorus(x); });
}

// Returns a pointer into the preset block, or null for an id the module does not have.
// setParameter and getParameter turn that null into the answer false.
template <typename tFLOAT, int tQUALITYMODE>
float* chorus<tFLOAT, tQUALITYMODE>::field(int id)
{
    ovxcChorusRecord& s = this->m_preset.settings;
    switch (id)
    {
    case kDelay: return &s.delayMs;
    case kMix: return &s.mixPercent;
    case kFeedback: return &s.feedback;
    case kSpeed: return &s.speed;
    case kDepth: return &s.depth;
    case kWidth: return &s.width;
    case kColoring: return &s.coloring;
    default: return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void chorus<tFLOAT, tQUALITYMODE>::applyToVoice(Voice& voice, int id, float value)
{
    switch (id)
    {
    case kDelay: voice.setDelayMs(value); break;
    case kMix: voice.setMixPercent(value); break;
    case kFeedback: voice.setFeedback(value); break;
    case kSpeed: voice.setSpeed(value); break;
    case kDepth: voice.setDepth(value); break;
    case kWidth: voice.setWidth(value); break;
    case kColoring: voice.setColoring(value); break;
    default: break;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool chorus<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    // The qualified call goes straight to the base's version; an unqualified one would come back
    // to this override without end.
    if (id != kDepth)
        return Core::setFloat(id, value);
    // Both voices' tables (512 sines) are computed here, outside the engine lock, for the rates the
    // voices have; copied in under it unless a prepare changed a rate meanwhile.
    struct Tables
    {
        tFLOAT values[2][256];
    } aside;
    snd3AsideSpare spare;
    auto rates = [this] { return std::make_pair(m_voices[0].sampleRate, m_voices[1].sampleRate); };
    // The results go to the local tables, so the voices can play on with their present ones until
    // install copies the new ones in.
    auto build = [&](const std::pair<float, float>&) {
        for (int k = 0; k < 2; ++k)
            m_voices[k].depthTable(aside.values[k], value);
    };
    // The stored depth and both voices' tables change in one step, so the block does not name a
    // depth that the voices are not sweeping with.
    auto install = [&] {
        this->m_preset.settings.depth = value;
        for (int k = 0; k < 2; ++k)
            m_voices[k].setLfoTable(aside.values[k]);
        return true;
    };
    // The alternative to install: the ordinary path, which stores the depth and calls setDepth on
    // both voices.
    auto inPlace = [&] { return setParameter(id, value, 0, false); };
    return snd3ChangeBuiltAside(*this, spare, rates, build, install, inPlace);
}

template <typename tFLOAT, int tQUALITYMODE>
bool chorus<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    float* stored = field(id);
    if (!stored)
        return false;
    *stored = f;
    // Voice 0 from the value, voice 1 from the stored field: the same number either way.
    applyToVoice(m_voices[0], id, f);
    applyToVoice(m_voices[1], id, *stored);
    return true;
}

// fixFloat acts on the value handed out; the float in the block is left as stored. For an unknown
// id f is not written.
template <typename tFLOAT, int tQUALITYMODE>
bool chorus<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool*)
{
    const float* stored = field(id);
    if (!stored)
        return false;
    *f = ovxCrackers::fixFloat(*stored);
    return true;
}

void chorus_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("chorus", chorus, OVX_CATEGORY_STOMPBOXES);
}

// The header declares these two as extern templates, so the members are compiled here and other
// units link to them. A further pair of type and quality mode needs a line in both places.
template class chorus<float, 0>;
template class chorus<double, 1>;
