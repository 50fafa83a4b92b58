#pragma once
// Threads, locks and clocks of the platform layer.

#include <atomic>
#include <cstdint>
#include <mutex>

#include <semaphore.h>

// The calling thread's id as the kernel knows it (32 bits). Any thread; never allocates.
uint32_t ovxGetCurrentThreadId();

// Milliseconds of a monotonic clock, wrapping after about 49.7 days; compare by difference.
// Any thread; never allocates.
uint32_t ovxGetTickCount();

// The same clock without wrap-around.
uint64_t ovxGetTickCount64();

// A recursive lock: the thread that holds it may enter again and must leave as often.
// Also meets the Lockable requirements, so std::scoped_lock and std::unique_lock work with it.
class ovxCriticalSection
{
public:
    ovxCriticalSection() = default;
    ovxCriticalSection(const ovxCriticalSection&) = delete;
    ovxCriticalSection& operator=(const ovxCriticalSection&) = delete;

    void Enter() { m_mutex.lock(); }
    void Leave() { m_mutex.unlock(); }
    bool TryEnter() { return m_mutex.try_lock(); }

    void lock() { Enter(); }
    void unlock() { Leave(); }
    bool try_lock() { return TryEnter(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds a critical section for the lifetime of the scope.
class ovxCriticalSectionLocker
{
public:
    explicit ovxCriticalSectionLocker(ovxCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~ovxCriticalSectionLocker() { m_cs.Leave(); }
    ovxCriticalSectionLocker(const ovxCriticalSectionLocker&) = delete;
    ovxCriticalSectionLocker& operator=(const ovxCriticalSectionLocker&) = delete;

private:
    ovxCriticalSection& m_cs;
};

// A counted wake-up call from one thread to a thread that sleeps in wait(). post() is safe on the
// audio thread: it never blocks, never allocates and takes no lock.
class ovxWakeUp
{
public:
    ovxWakeUp();
    ~ovxWakeUp();
    ovxWakeUp(const ovxWakeUp&) = delete;
    ovxWakeUp& operator=(const ovxWakeUp&) = delete;

    // Any thread, the audio thread included: counts one call.
    void post();
    // Sleeps until a call was counted, then takes it.
    void wait();

private:
    sem_t m_semaphore;
};

// The Shift key as last seen by the GUI. Only GUI code writes it (polling the toolkit's key state
// on the GUI thread); every other layer reads this cached value and never asks the toolkit.
void ovxSetShiftKeyDown(bool down);
bool ovxIsShiftKeyDown();
