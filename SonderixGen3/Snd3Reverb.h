#pragma once
// What the algorithmic reverb modules share: the room size of a reverb length, and the part of
// fx_02 and reverb_2 that is the same in both: the first 120 bytes of their preset blocks (length,
// amount, pre-delay, three character filters), two pre-delay lines, two reverb channels, the three
// character filters and the wet/dry mix.
//
// Threads: prepare, release and the parameter operations under the engine lock (OnPrepare,
// OnUnprepare, setParameter); the per-sample steps on the audio thread under the same lock. Only
// prepare allocates.

#include "Snd3ModuleSupport.h"
#include "ovxFilterEditorAccess.h"
#include "ovxModuleCoreInfo.h"
#include "ovxTweakPages.h"
#include "ovxcDelay.h"
#include "ovxcFilterHistory.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcReverbchannel.h"

#include <cmath>
#include <cstddef>

// The room size (the reverb channel's size, of which it takes 0.3 x, held to 0.05..0.95) of a
// reverb length in ms: 3.33 ln(1 + L / 3) / ln(1001), in single precision. The length is held to
// 0..3000 ms first: below -3 ms the logarithm has no value, and from about 2138 ms on the room is
// at its largest anyway.
inline float snd3RoomSize(float lengthMs)
{
    const double held = ovxcKnobValue(lengthMs, 0.0f, 3000.0f);
    const double m = 3.33 * std::log(1.0 + 1000.0 * held / 3000.0) / std::log(1001.0);
    return static_cast<float>(m);
}

// The first 120 bytes of the reverb modules' preset blocks.
struct SND3_REVERB_SETTINGS
{
    float lengthMs;                   // 24, ms
    float amount;                     // 162, percent wet
    float preDelayMs;                 // 140, ms
    ovxcFilterRecord character[3];    // tweak pages "Character 1 control" .. "Character 3 control"
};
static_assert(sizeof(SND3_REVERB_SETTINGS) == 120);
static_assert(offsetof(SND3_REVERB_SETTINGS, character) == 12);

template <typename tFLOAT, int tQUALITYMODE>
class snd3ReverbSection
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Line = ovxcDelayline<tFLOAT, tQUALITYMODE>;
    using Channel = ovxcReverbchannel<tFLOAT, tQUALITYMODE>;

    enum : int
    {
        kLength = 24,
        kPreDelay = 140,
        kAmount = 162,
    };
    // The longest pre-delay: the knob's 100 ms.
    static constexpr float kMaxPreDelayMs = 100.0f;

    // The length of a delay line of `ms` at `rate`: trunc(rate x ms x 0.001) in single precision,
    // ms held to +-maxMs first (a negative time gives a line of its magnitude).
    static int lineLength(float rate, float ms, float maxMs)
    {
        const int n = static_cast<int>(rate * ovxcKnobValue(ms, -maxMs, maxMs) * 0.001f);
        return n < 0 ? -n : n;
    }

    // Character filters from the records (one whose type changed from silence), both reverb
    // channels (their spread over the host's rate) and both pre-delay lines (cleared, storage for
    // the longest pre-delay) for the rate, the wet/dry mix. The length setting is left to the
    // caller (through its setFloat).
    void prepare(const SND3_REVERB_SETTINGS& s, float rate)
    {
        for (int k = 0; k < 3; ++k)
        {
            // Another type (a module preset loaded or reset while playing) starts from silence.
            ovxcRedesign(m_character[k], [&](Filter& f) { snd3DesignFromRecord(f, tFLOAT(rate), s.character[k]); });
            ovxcClearNonFinite(m_character[k]);
        }
        for (int k = 0; k < 2; ++k)
        {
            m_channel[k].setup(tFLOAT(rate), tFLOAT(ovxCrackers::fixFloat(s.lengthMs) * 0.001f), tFLOAT(k),
                               tFLOAT(ovxHostRateOf<tQUALITYMODE>(rate)));
            ovxcClearNonFinite(m_channel[k].m_damping);
            m_preDelay[k].reserve(lineLength(rate, kMaxPreDelayMs, kMaxPreDelayMs));
            m_preDelay[k].setLength(lineLength(rate, ovxCrackers::fixFloat(s.preDelayMs), kMaxPreDelayMs));
        }
        m_bLinesExist = true;
        m_bChannelsSet = true;
        setAmount(ovxCrackers::fixFloat(s.amount));
    }

    // The pre-delay lines are released; the next prepare builds them again.
    void release()
    {
        for (Line& line : m_preDelay)
            line = Line();
        m_bLinesExist = false;
    }

    // The pre-delay lines, both reverb channels and the character filters start from silence:
    // what they held of the signal before is gone; settings stay. No allocation; nothing that
    // does not exist yet.
    void clearTail() noexcept
    {
        for (Line& line : m_preDelay)
            line.clear();
        for (Channel& channel : m_channel)
            channel.clearTail();
        for (Filter& filter : m_character)
            filter.clearHistory();
    }

    // The room size of a length on both channels: feedback and tuning of all twelve sections,
    // their contents kept. Nothing before the first prepare.
    void setLength(float lengthMs)
    {
        if (!m_bChannelsSet)
            return;
        const tFLOAT size = tFLOAT(snd3RoomSize(lengthMs));
        for (Channel& channel : m_channel)
            channel.setSize(size);
    }

    // Ids 24, 140 and 162: the field takes the value as given, the sound follows at once (the
    // length and pre-delay only once the channels and lines exist; a new pre-delay keeps what the
    // lines hold). Answers whether the id is one of the three.
    bool setParameter(SND3_REVERB_SETTINGS& s, int id, float f, float rate)
    {
        switch (id)
        {
        case kLength:
            s.lengthMs = f;
            setLength(ovxCrackers::fixFloat(f));
            return true;
        case kPreDelay:
        {
            s.preDelayMs = f;
            // The lines go on from what they hold: a new time reads the signal from that much
            // earlier (a line started afresh at every step of a knob or of a host's automation,
            // and at every write of the time it already has, would keep the reverb from hearing
            // the signal for as long as the writes come).
            const int n = lineLength(rate, ovxCrackers::fixFloat(f), kMaxPreDelayMs);
            if (m_bLinesExist)
                for (Line& line : m_preDelay)
                    if (line.length != n)
                        line.setLengthKeepingNewest(n);
            return true;
        }
        case kAmount:
            s.amount = f;
            setAmount(ovxCrackers::fixFloat(f));
            return true;
        default:
            return false;
        }
    }

    static bool getParameter(const SND3_REVERB_SETTINGS& s, int id, float* f)
    {
        switch (id)
        {
        case kLength: *f = ovxCrackers::fixFloat(s.lengthMs); return true;
        case kPreDelay: *f = ovxCrackers::fixFloat(s.preDelayMs); return true;
        case kAmount: *f = ovxCrackers::fixFloat(s.amount); return true;
        default: return false;
        }
    }

    // Audio thread: the pre-delay of channel j (the sample itself on a line of length 0).
    tFLOAT preDelay(tFLOAT s, int j) noexcept { return m_preDelay[j].process(s); }
    // The same for a run of samples (y may be x).
    void preDelayRun(const tFLOAT* x, tFLOAT* y, int n, int j) noexcept { m_preDelay[j].processRun(x, y, n); }
    // Audio thread: the reverb's output through the three character filters of channel j.
    tFLOAT colour(tFLOAT r, int j) noexcept
    {
        for (Filter& filter : m_character)
            r = filter.processBiquad(r, j);
        return r;
    }
    // The same for a run of samples in place.
    void colourRun(tFLOAT* r, int n, int j) noexcept
    {
        for (Filter& filter : m_character)
            filter.processBiquadRun(r, n, j);
    }
    // Audio thread: the dry sample and the coloured reverb mixed.
    tFLOAT mix(tFLOAT s, tFLOAT w) const noexcept { return s * m_dry + w * m_wet; }
    // The same over n samples in place (x the dry samples, w the reverb's, not overlapping x), a
    // vector of lanes at a time: every sample as mix gives it.
    void mixRun(tFLOAT* x, const tFLOAT* w, int n) const noexcept
    {
        typedef tFLOAT Lanes __attribute__((vector_size(16)));
        constexpr int kLanes = static_cast<int>(sizeof(Lanes) / sizeof(tFLOAT));
        const Lanes dry = Lanes{} + m_dry, wet = Lanes{} + m_wet;
        int i = 0;
        for (; i + kLanes <= n; i += kLanes)
        {
            Lanes s, r;
            __builtin_memcpy(&s, x + i, sizeof s);
            __builtin_memcpy(&r, w + i, sizeof r);
            s = s * dry + r * wet;
            __builtin_memcpy(x + i, &s, sizeof s);
        }
        for (; i < n; ++i)
            x[i] = mix(x[i], w[i]);
    }

    Channel& channel(int j) { return m_channel[j]; }
    const Channel& channel(int j) const { return m_channel[j]; }
    Filter& character(int k) { return m_character[k]; }
    const Line& preDelayLine(int j) const { return m_preDelay[j]; }
    bool linesExist() const { return m_bLinesExist; }
    bool channelsSet() const { return m_bChannelsSet; }
    tFLOAT wet() const { return m_wet; }
    tFLOAT dry() const { return m_dry; }

private:
    // Wet share amount x 0.01 in single precision, the amount held to 0..100 percent (a share
    // beyond would turn the dry signal over and raise the reverb above itself).
    void setAmount(float amount)
    {
        const float wet = ovxcKnobValue(amount, 0.0f, 100.0f) * 0.01f;
        m_wet = tFLOAT(wet);
        m_dry = tFLOAT(1) - m_wet;
    }

    Line m_preDelay[2];
    Channel m_channel[2];
    Filter m_character[3];
    tFLOAT m_wet = tFLOAT(0.05f);
    tFLOAT m_dry = tFLOAT(0.95f);
    bool m_bLinesExist = false;
    bool m_bChannelsSet = false;
};

// The reverb modules' class: a preset block that starts with the reverb settings, the reverb
// section they drive and the parameters of the section. The module adds its own part of the sound.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK>
class snd3ReverbModule : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>;
    using Reverb = snd3ReverbSection<tFLOAT, tQUALITYMODE>;

    using Base::Base;

    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // The two tap pictures, an arrow, the three character filters (record and live filter), each
    // group in a column of its own.
    bool buildTweakPages(tweakModuleDialog* dialog) override
    {
        if (dialog == nullptr)
            return false;
        dialog->advanceColumn();
        dialog->addPicture("tweak_taps.png", "Allpass taps", -1, -1);
        dialog->addPicture("tweak_taps.png", "Comb taps", -1, -1);
        dialog->advanceColumn();
        dialog->addPicture("tweak_arrow_right.png", "", -1, -1);
        dialog->advanceColumn();
        const char* captions[3] = {"Character 1 control", "Character 2 control", "Character 3 control"};
        for (int k = 0; k < 3; ++k)
            dialog->addGenfilter(&this->m_preset.reverb.character[k], &m_reverb.character(k), 1, captions[k], 0);
        return true;
    }
    // Character filters 0..2: the record and the live filter to the filter editor, every field
    // editable. Other numbers: nothing.
    wxWindow* attachFilterEditor(wxWindow* page, int filterNumber) override
    {
        if (filterNumber < 0 || filterNumber >= 3)
            return nullptr;
        return ovxFilterEditorAccess::attach(page, this, &this->m_preset.reverb.character[filterNumber],
                                             &m_reverb.character(filterNumber), 1, 0);
    }
    // Releases the pre-delay lines.
    void OnUnprepare() override { m_reverb.release(); }
    // Length 24, pre-delay 140, amount 162.
    bool setParameter(int id, float f, int, bool) override
    {
        return m_reverb.setParameter(this->m_preset.reverb, id, f, this->getHostSampleRate());
    }
    bool getParameter(int id, float* f, int*, bool*) override { return Reverb::getParameter(this->m_preset.reverb, id, f); }

    Reverb& reverb() { return m_reverb; }

protected:
    // Switched on again: the room rang on in its sections while the chain passed the module over;
    // it starts from silence, so nothing of what was played before the switch-off comes back.
    void OnSwitchedOn() override { m_reverb.clearTail(); }

    Reverb m_reverb;
};
