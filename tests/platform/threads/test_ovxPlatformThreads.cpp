/*
 * Exercises the thread primitives with real threads: ids, a recursive lock, the tick clock, the
 * shared shift state and a counting wake-up. Where timing could blur a result, promises, futures
 * and joins fix the order, so the checks do not rely on sleeps.
 */
#include "ovxPlatformThreads.h"

#include <gtest/gtest.h>

#include <future>
#include <set>
#include <thread>
#include <vector>

TEST(PlatformThreads, ThreadIdsAreStablePerThreadAndDistinctAcrossLiveThreads)
{
    const uint32_t mine = ovxGetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(ovxGetCurrentThreadId(), mine);

    constexpr int kThreads = 6;
    std::vector<std::promise<void>> release(kThreads);
    std::vector<std::future<uint32_t>> ids;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        std::promise<uint32_t> id;
        ids.push_back(id.get_future());
        // Promises and futures can only be moved, hence the init-captures; mutable is needed
        // because set_value changes the captured promise.
        threads.emplace_back([id = std::move(id), done = release[i].get_future()]() mutable {
            id.set_value(ovxGetCurrentThreadId());
            done.wait();   // alive until all ids are read, so none is reused
        });
    }
    std::set<uint32_t> seen{mine};
    for (auto& id : ids)
        seen.insert(id.get());
    // Released only after every get above has returned; a thread that ended earlier could hand its
    // id to a later one and shrink the set.
    for (auto& r : release)
        r.set_value();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads + 1));
}

TEST(PlatformThreads, CriticalSectionIsRecursiveAndExcludesOtherThreads)
{
    ovxCriticalSection lock;
    lock.Enter();
    ASSERT_TRUE(lock.TryEnter());   // the owner may enter again
    // Must run on another thread, which launch::async ensures: a deferred call would run on the
    // owner, where TryEnter succeeds. It leaves at once because the thread that entered has to be
    // the one that leaves.
    auto other = [&] {
        const bool got = lock.TryEnter();
        if (got)
            lock.Leave();
        return got;
    };
    EXPECT_FALSE(std::async(std::launch::async, other).get());
    lock.Leave();
    EXPECT_FALSE(std::async(std::launch::async, other).get()) << "still held once";
    lock.Leave();
    EXPECT_TRUE(std::async(std::launch::async, other).get());

    {
        ovxCriticalSectionLocker outer(lock);
        ovxCriticalSectionLocker inner(lock);
        EXPECT_FALSE(std::async(std::launch::async, other).get());
    }
    EXPECT_TRUE(std::async(std::launch::async, other).get());
}

TEST(PlatformThreads, CriticalSectionSerialisesUpdates)
{
    ovxCriticalSection lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                // scoped_lock calls lock and unlock, so this also covers the lock's standard-style
                // interface beside Enter and Leave.
                std::scoped_lock guard(lock);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(PlatformThreads, TickCountIsTheLow32BitsOfAMonotonicClock)
{
    uint64_t previous = ovxGetTickCount64();
    for (int i = 0; i < 1000; ++i)
    {
        const uint64_t now = ovxGetTickCount64();
        EXPECT_GE(now, previous);
        previous = now;
    }
    // The wide value is read first so that the unsigned difference stays small even across a wrap:
    // low bits 0xFFFFFFFF followed by 0 give 1. Read the other way round, one tick between the
    // calls would give 0xFFFFFFFF.
    const uint64_t wide = ovxGetTickCount64();
    const uint32_t narrow = ovxGetTickCount();
    // Same clock: the narrow value is the wide one's low bits (allow the millisecond to turn over).
    EXPECT_LE(static_cast<uint32_t>(narrow - static_cast<uint32_t>(wide)), 1000u);
}

TEST(PlatformThreads, ShiftStateIsTheCachedValue)
{
    // Ends on false, so the shared state is left as not pressed.
    for (bool down : {true, false, true, false})
    {
        ovxSetShiftKeyDown(down);
        EXPECT_EQ(ovxIsShiftKeyDown(), down);
        EXPECT_EQ(std::async(std::launch::async, ovxIsShiftKeyDown).get(), down) << "seen by other threads";
    }
}

TEST(PlatformThreads, WakeUpCountsEveryPostAndWakesASleeper)
{
    ovxWakeUp wake;
    std::atomic<int> woken{0};
    std::thread sleeper([&] {
        // Three waits need three separate posts; if posts made before a wait merged into one, the
        // sleeper would stay blocked and the join below would never return.
        for (int i = 0; i < 3; ++i)
        {
            wake.wait();
            ++woken;
        }
    });
    // Posts made before the sleeper waits are kept, none is lost.
    for (int i = 0; i < 3; ++i)
        std::thread([&] { wake.post(); }).join();
    sleeper.join();
    EXPECT_EQ(woken.load(), 3);
}
