#include "fx_02.h"

#include "ovxcGenericNative.h"
#include "ovxcFilterHistory.h"

#include <algorithm>

namespace
{
constexpr const char* kSource = "SonderixGen3/fx_02";

// The echo filter as the loop runs it: a damaged or hand-made record could make it boost (gain,
// level or a resonance above 1), and the loop would then grow without bound. Gain and level are
// held at or below 0 dB and Q at or below 0.7071, where no design rises above unity.
ovxcFilterRecord loopFilterRecord(const ovxcFilterRecord& stored)
{
    ovxcFilterRecord held = stored;
    held.gainDb = std::min(snd3HeldFilterGainDb(stored.gainDb), 0.0f);
    const float level = ovxCrackers::fixFloat(stored.levelDb);
    held.levelDb = level == ovxSilenceDb ? level : ovxcKnobValue(level, -120.0f, 0.0f);
    held.q = ovxcKnobValue(stored.q, 0.0f, 0.7071f);
    return held;
}
}  // namespace

template <typename tFLOAT, int tQUALITYMODE>
fx_02<tFLOAT, tQUALITYMODE>::fx_02(Sn_miscNativeAccess* engine) : Base(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    FX_02_BLOCK& b = this->m_preset;
    b.reverb.lengthMs = 600.0f;
    b.reverb.amount = 5.0f;
    b.reverb.preDelayMs = 25.0f;
    snd3SetFilterRecord(b.reverb.character[0], 340.0f, 6.0f, 0.7f, OVX_FILTER_LOW_SHELF);
    snd3SetFilterRecord(b.reverb.character[1], 1300.0f, -6.0f, 0.5f, OVX_FILTER_EQUALIZER);
    snd3SetFilterRecord(b.reverb.character[2], 3500.0f, 0.0f, 0.5f, OVX_FILTER_LOW_PASS);
    b.echoFeedback = 7.0f;
    b.echoAmountDb = -18.0f;
    b.echoMs = 370.0f;
    snd3SetFilterRecord(b.echoFilter, 2100.0f, 0.0f, 0.7f, OVX_FILTER_LOW_PASS);
}

// The echo's level into the reverb, held at or below 0 dB (the knob's top): the silent level gives 0.
template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::setEchoGain(float db)
{
    m_echoGain = tFLOAT(snd3LevelGain(std::min(ovxCrackers::fixFloat(db), 0.0f)));
}

// The echo loop's gain, the knob held to 0..9.5 (factor 0..0.95): the loop filter passes low
// frequencies whole, so a factor of 1 would hold every repeat for ever and pile up any offset of
// the input without bound.
template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::setEchoFeedback(float knob)
{
    m_echoFeedback = tFLOAT(ovxcKnobValue(knob, 0.0f, kMaxEchoFeedback) * 0.1f);
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "fx_02");
    const float rate = this->getHostSampleRate();
    const FX_02_BLOCK& b = this->m_preset;
    setEchoGain(b.echoAmountDb);
    setEchoFeedback(b.echoFeedback);
    ovxcRedesign(m_echoFilter, [&](auto& f) { snd3DesignFromRecord(f, tFLOAT(rate), loopFilterRecord(b.echoFilter)); });
    ovxcClearNonFinite(m_echoFilter);
    this->m_reverb.prepare(b.reverb, rate);
    for (int k = 0; k < 2; ++k)
    {
        m_echoState[k] = 0;
        // Storage for the longest echo, as the pre-delay lines have theirs: a longer echo time set
        // later (under the engine lock the audio thread waits on) then allocates and frees nothing.
        m_echoLine[k].reserve(Reverb::lineLength(rate, kMaxEchoMs, kMaxEchoMs));
        m_echoLine[k].setLength(Reverb::lineLength(rate, ovxCrackers::fixFloat(b.echoMs), kMaxEchoMs));
    }
    this->setFloat(Reverb::kLength, ovxCrackers::fixFloat(b.reverb.lengthMs));
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    Base::OnSwitchedOn();
    for (auto& line : m_echoLine)
        line.clear();
    m_echoState[0] = m_echoState[1] = 0;
    m_echoFilter.clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    Base::OnUnprepare();
    for (auto& line : m_echoLine)
        line = ovxcDelayline<tFLOAT, tQUALITYMODE>();
}

template <typename tFLOAT, int tQUALITYMODE>
void fx_02<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const int channels = std::min(channelCount, 2);
    const tFLOAT feedback = m_echoFeedback;
    const tFLOAT echoGain = m_echoGain;
    for (int j = 0; j < channels; ++j)
    {
        tFLOAT* x = buffers[j].data;
        auto& echo = m_echoLine[j];
        auto& room = this->m_reverb.channel(j);
        tFLOAT state = m_echoState[j];
        for (int i = 0; i < frames; ++i)
        {
            const tFLOAT s = x[i];
            if (!snd3IsFinite(s))
                continue;  // passes as it came and settles in no line, reverb or filter
            const tFLOAT p = state;
            const tFLOAT e = m_echoFilter.processBiquad(echo.process(s + p), j);
            state = feedback * e;
            const tFLOAT a = p * echoGain + this->m_reverb.preDelay(s, j);
            x[i] = this->m_reverb.mix(s, this->m_reverb.colour(room.processReduced(a), j));
        }
        m_echoState[j] = state;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_02<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int i, bool b)
{
    FX_02_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kEchoMs:
        block.echoMs = f;
        // While the lines exist they go on from what they hold, in the storage the preparation
        // reserved, as the pre-delay's do: a line started afresh at every step of the knob, or of a
        // host's automation (which writes the time it already has before every block), would lose
        // the echo for as long as the writes come.
        if (this->m_reverb.linesExist())
        {
            const int n = Reverb::lineLength(this->getHostSampleRate(), ovxCrackers::fixFloat(f), kMaxEchoMs);
            for (auto& line : m_echoLine)
                if (line.length != n)
                    line.setLengthKeepingNewest(n);
        }
        return true;
    case kEchoAmount:
        block.echoAmountDb = f;
        setEchoGain(f);
        return true;
    case kEchoFeedback:
        block.echoFeedback = f;
        setEchoFeedback(f);
        return true;
    default:
        return Base::setParameter(id, f, i, b);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool fx_02<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    const FX_02_BLOCK& block = this->m_preset;
    switch (id)
    {
    case kEchoMs: *f = ovxCrackers::fixFloat(block.echoMs); return true;
    case kEchoAmount: *f = ovxCrackers::fixFloat(block.echoAmountDb); return true;
    case kEchoFeedback: *f = ovxCrackers::fixFloat(block.echoFeedback); return true;
    default: return Base::getParameter(id, f, i, b);
    }
}

void fx_02_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("fx_02", fx_02, OVX_CATEGORY_EFFECTS);
}

template class fx_02<float, 0>;
template class fx_02<double, 1>;
