#pragma once
// Whether another thread (the audio thread, say) could take a lock right now: asked from a thread
// of its own, so that the caller's own hold, which the lock lets it enter again, does not count.

#include "ovxPlatformThreads.h"

#include <thread>

inline bool ovxLockIsFreeForOthers(ovxCriticalSection& lock)
{
    bool free = false;
    std::thread([&] {
        free = lock.TryEnter();
        if (free)
            lock.Leave();
    }).join();
    return free;
}
