#pragma once
// Stages of one model that run side by side (each given its own input, none reading another's
// result in the same sample) stepped together on the lanes of a lanes class (ovxcTube3Lanes,
// ovxcTube35Lanes), one channel at a time, in a model's sample loop: lanes(c) takes every stage's
// slot of channel c at that channel's first sample, putting the last channel's back; put(), or
// the end of the set's life, puts them back. While a stage cannot be taken (a first-generation
// stage whose rest output is still to come) lanes(c) gives nothing for that channel, and the
// owner steps each stage itself. Lane k is the k-th stage given. Audio thread; no allocation.

template <typename tLANES>
class ovxcStageLaneSet
{
public:
    using Stage = typename tLANES::Stage;
    using Lanes = typename tLANES::Lanes;
    static constexpr int kLanes = tLANES::kLanes;

    template <typename... tSTAGES>
    explicit ovxcStageLaneSet(tSTAGES&... stages) noexcept : m_stages{&stages...}, m_count(int(sizeof...(tSTAGES)))
    {
        static_assert(sizeof...(tSTAGES) >= 1 && sizeof...(tSTAGES) <= unsigned(kLanes));
    }
    ovxcStageLaneSet(const ovxcStageLaneSet&) = delete;
    ovxcStageLaneSet& operator=(const ovxcStageLaneSet&) = delete;
    // Writes the lanes back (no need to clear what ends here).
    ~ovxcStageLaneSet()
    {
        if (m_taken)
            m_lanes.put();
    }

    // The lanes holding channel `channel`'s slots, or nullptr while a stage cannot be taken.
    [[gnu::always_inline]] tLANES* lanes(int channel) noexcept
    {
        if (channel != m_channel)
            take(channel);
        return m_taken ? &m_lanes : nullptr;
    }

    // Writes the lanes back into their stages and clears them; the next lanes() takes its channel
    // afresh.
    void put() noexcept
    {
        if (m_taken)
        {
            m_lanes.put();
            m_lanes = tLANES();
        }
        m_taken = false;
        m_channel = -1;
    }

private:
    void take(int channel) noexcept
    {
        put();
        m_channel = channel;
        for (int k = 0; k < m_count; ++k)
            if (!tLANES::canTake(*m_stages[k]))
                return;
        // The lanes are clear here: from the set's construction, or from put().
        for (int k = 0; k < m_count; ++k)
            m_lanes.takeLane(k, *m_stages[k], channel);
        m_taken = true;
    }

    tLANES m_lanes;
    Stage* m_stages[kLanes]{};
    int m_count;
    int m_channel = -1;
    bool m_taken = false;
};

// A long-tailed pair (the stage's processLongTailedPair) with the stage on lane 0 and its partner
// on lane 1 of a lanes class, a channel at a time over a run of samples, in a model's sample loop;
// the same bits. The stage names its halves' inputs from signal and feedback (pairInput,
// partnerInput) and what it makes of its own half's output (pairOutput). Without a partner, or
// while a half cannot be taken, the stage runs the pair itself. Audio thread; no allocation.
template <typename tLANES>
class ovxcLongTailedPairLanes
{
public:
    using Stage = typename tLANES::Stage;
    using Lanes = typename tLANES::Lanes;

    // Takes nothing yet. A stage without a partner stands in for it in the set, which is then
    // never asked for lanes.
    explicit ovxcLongTailedPairLanes(Stage& stage) noexcept
        : m_stage(stage), m_halves(stage, stage.m_partner ? *stage.m_partner : stage)
    {
    }

    // processLongTailedPair(a, b, out1, out2, s, c) of the stage.
    template <typename T>
    [[gnu::always_inline]] void process(T a, T b, T* out1, T* out2, T s, int c) noexcept
    {
        tLANES* lanes = m_stage.m_partner ? m_halves.lanes(c) : nullptr;
        if (lanes == nullptr)
        {
            m_stage.processLongTailedPair(a, b, out1, out2, s, c);
            return;
        }
        const Lanes y = lanes->step(Lanes{Stage::pairInput(a, b), Stage::partnerInput(a, b)}, Lanes{s, s});
        *out1 = Stage::pairOutput(y[0]);
        *out2 = y[1];
    }

private:
    Stage& m_stage;
    ovxcStageLaneSet<tLANES> m_halves;
};
