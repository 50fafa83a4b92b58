#pragma once
// Whether the thread has its core to itself at the moment. A virtual machine's processor is often
// one thread of a core whose other thread runs someone else's work; while that thread runs, the
// core splits its window of instructions in flight (and shares its pipes and caches) between the
// two. Code bound by latency and a peer bound otherwise then slow down each by its own amount (our
// amp rows by about a third, the peer's by up to a half), so a ratio against a peer compares
// between runs only in rounds that had the core whole.
//
// The probe: two chains of dependent square roots with a run of no-ops between them, the next
// round's first chain waiting on the second. When the window holds the run and both chains, the
// second overlaps the first and a round takes one chain's time; when it cannot, a round takes two.
// The longest run that overlaps is the window the thread has now, in no-ops.

#include <x86intrin.h>

#include <algorithm>
#include <array>
#include <utility>

class ovxBenchCoreState
{
public:
    struct Probe
    {
        bool whole;  // the thread had the largest window the run had seen by then
        int window;  // that window, in no-ops
    };
    // Probes the core now: about 0.1 ms, the first call, which measures the window, about 1 ms. A
    // probe had the core whole when it was whole against the run's final window: judge that once
    // the run is over (hadWholeCore). Bench thread only.
    Probe probe()
    {
        const unsigned long long single = roundTicks(0);
        if (m_window == 0)
            m_window = longestOverlap(single, 0);
        else if (overlaps(2 * m_window, single))
            m_window = longestOverlap(single, 2 * m_window);  // the run started on a shared core
        return {overlaps(m_window - kStep, single), m_window};
    }
    bool hadWholeCore(const Probe& p) const { return p.whole && p.window == m_window; }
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
};
