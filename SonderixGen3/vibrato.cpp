/*
 * Keeps the pedal's settings in the preset block and its sound in one delay voice. Construction
 * fills the block with defaults, OnPrepare builds the voice from the block, and processBlock then
 * runs each sample through the voice. A parameter change is written to the block first and then
 * passed on to the voice, so a later OnPrepare rebuilds the voice with the same settings.
 */
#include "vibrato.h"

#include "ovxcGenericNative.h"
#include "ovxcNonFiniteState.h"

#include <cstring>

namespace
{
constexpr const char* kSource = "SonderixGen3/vibrato";
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
vibrato<tFLOAT, tQUALITYMODE>::vibrato(Sn_miscNativeAccess* engine) : Base(engine)
{
    // Called from a constructor, this runs the class's own version even if a derived class
    // overrides it.
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void vibrato<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    this->m_preset.settings.rate = 3.0f;
    this->m_preset.settings.depth = 3.0f;
    this->m_preset.settings.decay = 0.0f;
    this->m_preset.settings.shape = ovxcRecordSwitch::kOn;
}

template <typename tFLOAT, int tQUALITYMODE>
void vibrato<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "vibrato");
    const double fs = static_cast<double>(this->getHostSampleRate());
    m_voice.setup(tFLOAT(fs), this->m_preset.settings, tFLOAT(ovxHostRateOf<tQUALITYMODE>(fs)));
}

template <typename tFLOAT, int tQUALITYMODE>
void vibrato<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFinite(m_voice);
}

template <typename tFLOAT, int tQUALITYMODE>
void vibrato<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // A new channel count restarts the voice, the two LFOs half a period apart.
    const int channels = channelCount < 2 ? channelCount : 2;
    // Counts above 2 are held to 2, so going from 2 channels to 4 restarts nothing, while going
    // from 1 to 2 does.
    if (channels != m_voice.m_channels)
        m_voice.reset(channels, tFLOAT(1));
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [this](tFLOAT x, int c) { return m_voice.processTracked(x, c); });
}

template <typename tFLOAT, int tQUALITYMODE>
bool vibrato<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    ovxcModDelayRecord& s = this->m_preset.settings;
    // Before the first OnPrepare only the block changes: the voice has no rate yet.
    const bool ready = m_voice.m_ready;
    switch (id)
    {
    case kSpeed:
        // The block keeps the value as it came; fixFloat is applied only to what the voice gets
        // here and to what getParameter returns.
        s.rate = f;
        if (ready)
            m_voice.setRate(tFLOAT(ovxCrackers::fixFloat(f)));
        return true;
    case kDepth:
        s.depth = f;
        if (ready)
            m_voice.setDepth(tFLOAT(ovxCrackers::fixFloat(f)));
        return true;
    case kDelay:
        s.decay = f;
        if (ready)
            m_voice.setDecay(tFLOAT(ovxCrackers::fixFloat(f)));
        return true;
    case kVoicing:
        s.shape = b ? ovxcRecordSwitch::kOn : 0;
        // Unlike the three values above, the shape is passed on without waiting for the voice to
        // be ready.
        m_voice.setLfoShape(b);
        return true;
    default:
        return false;
    }
}

// Writes only through the pointer that fits the id, b for the voicing and f for the others; an
// unknown id writes nothing.
template <typename tFLOAT, int tQUALITYMODE>
bool vibrato<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const ovxcModDelayRecord& s = this->m_preset.settings;
    switch (id)
    {
    case kSpeed: *f = ovxCrackers::fixFloat(s.rate); return true;
    case kDepth: *f = ovxCrackers::fixFloat(s.depth); return true;
    case kDelay: *f = ovxCrackers::fixFloat(s.decay); return true;
    case kVoicing: *b = ovxcRecordSwitch::isOn(s.shape); return true;
    default: return false;
    }
}

void vibrato_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("vibrato", vibrato, OVX_CATEGORY_STOMPBOXES);
}

// The template bodies are in this .cpp, so another combination needs its own line here.
template class vibrato<float, 0>;
template class vibrato<double, 1>;
