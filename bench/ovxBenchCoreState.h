#pragma once
// Whether the thread runs at full speed at the moment: with its core to itself and at the highest
// clock of the run. A virtual machine's processor is often one thread of a core whose other thread
// runs someone else's work; while that thread runs, the core splits its window of instructions in
// flight (and shares its pipes and caches) between the two, and the host may lower the clock.
// Code bound by latency and a peer bound otherwise then slow down each by its own amount (our amp
// rows by about a third, the peer's by up to a half), so a ratio against a peer compares between
// runs only in rounds at full speed.
//
// The window: two chains of dependent square roots with a run of no-ops between them, the next
// round's first chain waiting on the second. When the window holds the run and both chains, the
// second overlaps the first and a round takes one chain's time; when it cannot, a round takes two.
// The longest run that overlaps is the window the thread has now, in no-ops. The clock: a chain of
// integer additions, a cycle each, in ticks of the constant time-stamp counter.

#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <utility>

class ovxBenchCoreState
{
public:
    struct Probe
    {
        bool whole;                // the thread had the largest window the run had seen by then
        int window;                // that window, in no-ops
        unsigned long long ticks;  // a chain of integer additions: fewer at a higher clock
    };
    // Probes the core now, about 0.1 ms (the first call measures the window, a few more). A probe is
    // at full speed when it was whole against the run's final window and its ticks lie within 5 %
    // of the run's fewest: judge that once the run is over (atFullSpeed). Bench thread only.
    Probe probe()
    {
        const unsigned long long single = roundTicks(0);
        if (m_window == 0)
            m_window = longestOverlap(single, 0);
        else if (overlaps(2 * m_window, single))
            m_window = longestOverlap(single, 2 * m_window);  // the run started on a shared core
        const unsigned long long clock = clockTicks();
        m_fewestTicks = std::min(m_fewestTicks, clock);
        return {overlaps(m_window - kStep, single), m_window, clock};
    }
    bool atFullSpeed(const Probe& p) const
    {
        return p.whole && p.window == m_window && 100 * p.ticks <= 105 * m_fewestTicks;
    }
    // The largest run of no-ops seen to overlap, about the core's whole window.
    int window() const { return m_window; }

private:
    static constexpr int kStep = 32;
    static constexpr int kFills = 40;  // runs of 0 to 1,248 no-ops, beyond any core's window
    static constexpr int kRounds = 64;

    template <int tFILL>
    static unsigned long long ticks()
    {
        double a = 1.5, b = 2.5;
        unsigned long long best = ~0ull;
        for (int rep = 0; rep < 4; ++rep)
        {
            const unsigned long long start = __rdtsc();
            for (int r = 0; r < kRounds; ++r)
                asm volatile("movapd %1, %%xmm6\n\t.rept 8\n\tsqrtsd %%xmm6, %%xmm6\n\t.endr\n\t"
                             "movapd %0, %%xmm7\n\t.rept %c2\n\tnop\n\t.endr\n\t"
                             ".rept 8\n\tsqrtsd %%xmm7, %%xmm7\n\t.endr\n\t"
                             "movapd %%xmm6, %0\n\tmovapd %%xmm7, %1"
                             : "+x"(a), "+x"(b)
                             : "i"(tFILL)
                             : "xmm6", "xmm7");
            best = std::min(best, __rdtsc() - start);
        }
        return best;
    }
    template <int... tK>
    static constexpr std::array<unsigned long long (*)(), sizeof...(tK)> table(std::integer_sequence<int, tK...>)
    {
        return {&ticks<tK * kStep>...};
    }
    static unsigned long long roundTicks(int fill)
    {
        static constexpr auto kTable = table(std::make_integer_sequence<int, kFills>{});
        return kTable[std::clamp(fill / kStep, 0, kFills - 1)]();
    }
    // 8,192 dependent integer additions, a cycle each, at the best of 8 (about 25 us).
    static unsigned long long clockTicks()
    {
        long x = 1;
        unsigned long long best = ~0ull;
        for (int rep = 0; rep < 8; ++rep)
        {
            const unsigned long long start = __rdtsc();
            asm volatile(".rept 8192\n\tadd %0, %0\n\t.endr" : "+r"(x));
            best = std::min(best, __rdtsc() - start);
        }
        return best;
    }
    // A round with the run took well under two chains' time: the second chain overlapped.
    static bool overlaps(int fill, unsigned long long single) { return 2 * roundTicks(fill) < 3 * single; }
    static int longestOverlap(unsigned long long single, int from)
    {
        int fill = std::max(from, kStep);
        while (fill + kStep < kFills * kStep && overlaps(fill + kStep, single))
            fill += kStep;
        return fill;
    }

    int m_window = 0;
    unsigned long long m_fewestTicks = ~0ull;  // the additions at the highest clock seen
};
