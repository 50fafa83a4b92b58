/*
 * Replaces the global operator new and delete so that a test can count the heap traffic of its own
 * thread. The new forms go through one allocating function and the delete forms through one
 * releasing function, and both count only while the thread's flag is set. A guard object sets that
 * flag for its lifetime and reads the counters, which live per thread and not in the object. A
 * second guard on the same thread would therefore restart the counts, and its end would disarm the
 * first.
 */
#include "ovxAllocGuard.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool t_armed = false;
thread_local std::size_t t_allocations = 0;
thread_local std::size_t t_frees = 0;

// An alignment of 0 stands for the default. The call is counted before memory is requested, so a
// failed attempt counts too. Failure is returned as null, and the caller chooses whether to throw.
void* allocate(std::size_t size, std::size_t alignment)
{
    if (t_armed)
        ++t_allocations;
    // malloc(0) may return null, which the throwing forms would take for exhausted memory.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
        p = nullptr;
    return p;
}

// Memory from malloc and from posix_memalign both goes back through free, so all delete forms can
// share this. Deleting null is not counted.
void release(void* p)
{
    if (p && t_armed)
        ++t_frees;
    std::free(p);
}
}  // namespace

ovxAllocGuard::ovxAllocGuard()
{
    t_allocations = 0;
    t_frees = 0;
    t_armed = true;
}

ovxAllocGuard::~ovxAllocGuard()
{
    t_armed = false;
}

// Reads the calling thread's counter, so it has to be asked on the thread that made the guard.
std::size_t ovxAllocGuard::allocations() const
{
    return t_allocations;
}

std::size_t ovxAllocGuard::frees() const
{
    return t_frees;
}

void* operator new(std::size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = allocate(size, 0))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    if (void* p = allocate(size, static_cast<std::size_t>(alignment)))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
