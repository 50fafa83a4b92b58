#include "reverb_2.h"

#include "ovxcGenericNative.h"
#include "ovxcModDelay.h"
#include "ovxcSectionLanes.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/reverb_2";

// What a non-finite sample left in a voice that is kept (its rings and the filters it runs).
template <typename tFLOAT, int tQUALITYMODE>
void clearNonFinite(ovxcModDelay<tFLOAT, tQUALITYMODE>& voice)
{
    for (auto& ring : voice.m_rings)
        if (ring.data)
            ovxcClearNonFinite(ring.data, voice.m_length);
    ovxcClearNonFinite(voice.m_inputLowPass);
    ovxcClearNonFinite(voice.m_outputLowPass);
    ovxcClearNonFinite(voice.m_blendLowPass);
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
reverb_2<tFLOAT, tQUALITYMODE>::reverb_2(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    REVERB_2_BLOCK& b = this->m_preset;
    b.reverb.lengthMs = 600.0f;
    b.reverb.amount = 5.0f;
    b.reverb.preDelayMs = 70.0f;
    snd3SetFilterRecord(b.reverb.character[0], 170.0f, 7.0f, 0.7f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(b.reverb.character[1], 350.0f, 3.0f, 0.5f, OVX_FILTER_EQUALIZER);
    snd3SetFilterRecord(b.reverb.character[2], 1500.0f, 6.0f, 0.5f, OVX_FILTER_EQUALIZER);
    b.modulationDepth = 2.0f;
    b.damping = 5.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    Base::OnSwitchedOn();
    m_damping.clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "reverb_2");
    const float rate = this->getHostSampleRate();
    const REVERB_2_BLOCK& b = this->m_preset;
    m_damping.initLowPass(tFLOAT(rate), tFLOAT(3000), tFLOAT(0.5f));
    ovxcClearNonFinite(m_damping);
    this->m_reverb.prepare(b.reverb, rate);
    this->setFloat(Reverb::kLength, ovxCrackers::fixFloat(b.reverb.lengthMs));
    this->setFloat(kDepth, ovxCrackers::fixFloat(b.modulationDepth));
    this->setFloat(kDamping, ovxCrackers::fixFloat(b.damping));
    for (int j = 0; j < 2; ++j)
        clearNonFinite(this->m_reverb.channel(j).m_voice);
}

// The voices' depth (the voice keeps half the knob, x 0.03). A voice that is not set up, or set up
// for another rate than its channel's (the engine's rate changed since), is set up anew: ring,
// LFO increment and low passes all depend on the rate.
template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::setDepth(float depth)
{
    if (!this->m_reverb.channelsSet())
        return;
    const tFLOAT half = tFLOAT(depth * 0.5f);
    for (int j = 0; j < 2; ++j)
    {
        auto& channel = this->m_reverb.channel(j);
        auto& voice = channel.m_voice;
        if (voice.m_ready && voice.m_sampleRate == channel.m_sampleRate)
        {
            voice.setDepth(half);
            continue;
        }
        ovxcModDelayRecord record;
        record.rate = kVoiceRateHz;
        record.depth = depth * 0.5f;
        record.decay = 0.0f;
        record.shape = 0;
        // The other channel's voice, set up at the same rate just before, lends its colouring
        // stage's tables.
        const auto& other = this->m_reverb.channel(1 - j);
        const bool lends = j == 1 && other.m_voice.m_ready && other.m_voice.m_sampleRate == channel.m_sampleRate;
        voice.setup(channel.m_sampleRate, record, 0, lends ? &other.m_voice : nullptr);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::min(channelCount, 2);
    for (int at = 0; at < frames; at += kRun)
    {
        const int m = std::min(kRun, frames - at);
        if (channels == 2 && allFinite(buffers[0].data + at, m) && allFinite(buffers[1].data + at, m))
        {
            processPairRun(buffers[0].data + at, buffers[1].data + at, m);
            continue;
        }
        for (int j = 0; j < channels; ++j)
            processRun(buffers[j].data + at, m, j);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_2<tFLOAT, tQUALITYMODE>::allFinite(const tFLOAT* x, int m) noexcept
{
    return snd3AllFinite(x, m);
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::processRun(tFLOAT* x, int m, int j) noexcept
{
    auto& room = this->m_reverb.channel(j);
    if (!allFinite(x, m))
    {
        for (int i = 0; i < m; ++i)
        {
            const tFLOAT s = x[i];
            if (!snd3IsFinite(s))
                continue;  // passes as it came and settles in no line, reverb or filter
            const tFLOAT r = room.process(this->m_reverb.preDelay(s, j));
            const tFLOAT w = m_damping.processBiquad(this->m_reverb.colour(r, j), j);
            x[i] = this->m_reverb.mix(s, w);
        }
        return;
    }
    // A run of finite samples goes stage by stage, each sample exactly as above.
    tFLOAT wet[kRun];
    this->m_reverb.preDelayRun(x, wet, m, j);
    room.processBlock(wet, m);
    this->m_reverb.colourRun(wet, m, j);
    m_damping.processBiquadRun(wet, m, j);
    this->m_reverb.mixRun(x, wet, m);
}

// Both channels of a finite run, each exactly as processRun gives it: the recursive stages (the
// room's damping and voice, the character and damping filters) run the two channels in the lanes
// of one vector, and the character and damping filters beside the room's own where it allows.
template <typename tFLOAT, int tQUALITYMODE>
void reverb_2<tFLOAT, tQUALITYMODE>::processPairRun(tFLOAT* left, tFLOAT* right, int m) noexcept
{
    auto& reverb = this->m_reverb;
    tFLOAT wetLeft[kRun], wetRight[kRun];
    reverb.preDelayRun(left, wetLeft, m, 0);
    reverb.preDelayRun(right, wetRight, m, 1);
    // The three character filters and the damping as one cascade, each channel on its slots.
    Filter* const filters[4] = {&reverb.character(0), &reverb.character(1), &reverb.character(2), &m_damping};
    ovxcCascadeSection<Filter, 2> sections[4];
    for (int k = 0; k < 4; ++k)
        sections[k] = {{filters[k], filters[k]}, {0, 1}, true};
    Reverb::Channel::processPairBlock(reverb.channel(0), reverb.channel(1), wetLeft, wetRight, m, sections, 4);
    reverb.mixRun(left, wetLeft, m);
    reverb.mixRun(right, wetRight, m);
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_2<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    REVERB_2_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kDepth:
        block.modulationDepth = f;
        setDepth(ovxCrackers::fixFloat(f));
        return true;
    case kDamping:
        block.damping = f;
        // 10 kHz at 0 down to 500 Hz at 10; beyond the knob's range the corner would leave the band.
        m_damping.setFrequency(tFLOAT(10000.0f - 950.0f * ovxcKnobValue(f, 0.0f, 10.0f)));
        return true;
    default:
        return Base::setParameter(id, f, i, b);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_2<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    const REVERB_2_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kDepth: *f = ovxCrackers::fixFloat(block.modulationDepth); return true;
    case kDamping: *f = ovxCrackers::fixFloat(block.damping); return true;
    default: return Base::getParameter(id, f, i, b);
    }
}

void reverb_2_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("reverb_2", reverb_2, OVX_CATEGORY_EFFECTS);
}

template class reverb_2<float, 0>;
template class reverb_2<double, 1>;
