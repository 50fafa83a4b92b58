#pragma once
// Two processes writing one shared file at the same moment (a host that runs each plug-in instance
// in a process of its own, the standalone program beside a plug-in): `theirs` runs in a forked
// process the moment our write begins (the safe writer's first write call), `ours` here. Our write
// waits up to `theirWaitMs` for theirs to end, so that theirs falls between our read and our write
// unless a lock keeps it out; theirs then ends once ours is in place.

#include "ovxSafeWrite.h"

#include <functional>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ovxSameMomentDetail
{
inline int g_goPipe = -1;
inline int g_donePipe = -1;
inline int g_theirWaitMs = 0;

inline bool waitForByte(int fd, int milliseconds)
{
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&ready, 1, milliseconds) == 1 && ::read(fd, &byte, 1) == 1;
}

inline ssize_t theyWriteWhileWeDo(int fd, const void* data, size_t bytes)
{
    if (g_goPipe >= 0)
    {
        const char go = 'g';
        if (::write(g_goPipe, &go, 1) == 1)
            waitForByte(g_donePipe, g_theirWaitMs);
        ::close(g_goPipe);
        g_goPipe = -1;
    }
    return ::write(fd, data, bytes);
}
}  // namespace ovxSameMomentDetail

// True when the other process ran `theirs` and it answered true.
inline bool ovxAtTheSameMoment(const std::function<void()>& ours, const std::function<bool()>& theirs,
                               int theirWaitMs = 1000)
{
    using namespace ovxSameMomentDetail;
    int go[2], done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        ::close(go[1]);
        ::close(done[0]);
        if (!waitForByte(go[0], 10000))
            ::_exit(101);
        const bool ok = theirs();
        const char byte = 'd';
        const bool told = ::write(done[1], &byte, 1) == 1;
        ::_exit(ok && told ? 0 : 102);
    }
    ::close(go[0]);
    ::close(done[1]);
    g_goPipe = go[1];
    g_donePipe = done[0];
    g_theirWaitMs = theirWaitMs;
    ovxSafeWriteTesting::setWriteCall(&theyWriteWhileWeDo);
    ours();
    ovxSafeWriteTesting::setWriteCall(nullptr);
    if (g_goPipe >= 0)
        ::close(g_goPipe);
    g_goPipe = -1;
    waitForByte(done[0], 10000);
    ::close(done[0]);
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
