/*
 * Answers thread-id and clock queries from the kernel, builds the wake-up call on an unnamed POSIX
 * semaphore, and keeps two process-wide flags in relaxed atomics.
 */
#include "ovxPlatformThreads.h"
#include "ovxPostedWork.h"

#include <cerrno>
#include <ctime>
#include <sys/syscall.h>
#include <unistd.h>

uint32_t ovxGetCurrentThreadId()
{
    // The kernel's id is cached per thread: one syscall per thread, not per call.
    thread_local const uint32_t id = static_cast<uint32_t>(::syscall(SYS_gettid));
    return id;
}

uint64_t ovxGetTickCount64()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 5 s and 250999999 ns give 5250.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint32_t ovxGetTickCount()
{
    // Keeps the low 32 bits, so 4294967295 is followed by 0; an unsigned difference stays right
    // across one wrap.
    return static_cast<uint32_t>(ovxGetTickCount64());
}

ovxWakeUp::ovxWakeUp()
{
    ::sem_init(&m_semaphore, 0, 0);
}

ovxWakeUp::~ovxWakeUp()
{
    ::sem_destroy(&m_semaphore);
}

void ovxWakeUp::post()
{
    // sem_post is async-signal-safe: no lock, no allocation, never waits.
    ::sem_post(&m_semaphore);
}

void ovxWakeUp::wait()
{
    // A signal handler can end the sleep with EINTR before a call was taken, so only that error
    // sleeps again.
    while (::sem_wait(&m_semaphore) != 0 && errno == EINTR)
    {
    }
}

namespace
{
// Relaxed order suffices for a lone flag; reading it makes no other data visible.
std::atomic<bool> g_shiftKeyDown{false};
std::atomic<bool> g_postedWorkPumped{false};
}

void ovxSetShiftKeyDown(bool down)
{
    g_shiftKeyDown.store(down, std::memory_order_relaxed);
}

bool ovxIsShiftKeyDown()
{
    return g_shiftKeyDown.load(std::memory_order_relaxed);
}

void ovxSetPostedWorkPumped(bool pumped)
{
    g_postedWorkPumped.store(pumped, std::memory_order_relaxed);
}

bool ovxIsPostedWorkPumped()
{
    return g_postedWorkPumped.load(std::memory_order_relaxed);
}
