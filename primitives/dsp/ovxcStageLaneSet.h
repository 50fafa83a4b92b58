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
