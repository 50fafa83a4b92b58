// The plain names are defined here and the 64-bit ones made their aliases: without the
// large-file switch that a binary's flags may give (wxWidgets' do), which would rename them.
#undef _FILE_OFFSET_BITS
#include "ovxOpenCounter.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>

namespace
{
thread_local bool t_armed = false;
thread_local long t_opens = 0;

template <typename tFN>
tFN next(const char* name)
{
    return reinterpret_cast<tFN>(dlsym(RTLD_NEXT, name));
}

// open and openat, counted on an armed thread, through the C library's openat (which opens with
// large-file offsets on this platform, as openat64 does).
int countedOpen(int dir, const char* path, int flags, va_list args)
{
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    if (t_armed)
        ++t_opens;
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
    return real(dir, path, flags, mode);
}
}  // namespace

extern "C" {
int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = countedOpen(AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}
int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int fd = countedOpen(dir, path, flags, args);
    va_end(args);
    return fd;
}
FILE* fopen(const char* path, const char* mode)
{
    static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    if (t_armed)
        ++t_opens;
    return real(path, mode);
}
// The names that code built with large-file offsets (wxWidgets' headers ask for them) calls; on
// this 64-bit platform the C library's are the same functions.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));
FILE* fopen64(const char* path, const char* mode) __attribute__((alias("fopen")));
}

ovxOpenCounter::ovxOpenCounter()
{
    t_opens = 0;
    t_armed = true;
}

ovxOpenCounter::~ovxOpenCounter()
{
    t_armed = false;
}

long ovxOpenCounter::opens() const
{
    return t_opens;
}
