// The first instances of a process made on several host threads at once, as a DAW opens a project
// whose tracks it loads in parallel: each in a fresh child process (the test itself never loads
// the plug-in), without a display. With the session log chosen in the options every instance
// comes up and the process keeps one log, which nothing moves aside.

#include "ovxVstTestHost.h"

#include <barrier>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace ovxvst;

namespace
{
constexpr int kThreads = 8;
// Two starts of the log came in about every third such process.
constexpr int kProcesses = 120;

// In a fresh child: the library loaded and kThreads instances made at once, one per thread, then
// closed. The child's exit status: 0 when every instance came up, a signal's number past 128 when
// the child died of it.
int firstInstancesInChild()
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
    {
        PluginLibrary library;
        std::barrier start(kThreads);
        std::vector<std::unique_ptr<Instance>> made(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                made[static_cast<std::size_t>(i)] = std::make_unique<Instance>(library);
            });
        for (std::thread& thread : threads)
            thread.join();
        int missing = 0;
        for (const auto& instance : made)
            missing += !instance->effect;
        made.clear();
        ::_exit(missing == 0 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

TEST(VstFirstInstances, MadeOnSeveralThreadsAtOnceKeepOneSessionLog)
{
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    int failed = 0, logsMovedAside = 0, withoutLog = 0;
    for (int process = 0; process < kProcesses; ++process)
    {
        // A new data folder each time, the session log chosen ("log=true").
        Installation installation;
        const int status = firstInstancesInChild();
        if (status != 0)
        {
            ++failed;
            ADD_FAILURE() << "process " << process << " ended with status " << status;
        }
        const std::filesystem::path folder(installation.dir());
        logsMovedAside += std::filesystem::exists(folder / "Session.old.htm");
        withoutLog += !std::filesystem::exists(folder / "Session.htm");
    }
    EXPECT_EQ(failed, 0) << "of " << kProcesses << " processes";
    EXPECT_EQ(logsMovedAside, 0) << "processes whose own log was moved aside by a second one, of " << kProcesses;
    EXPECT_EQ(withoutLog, 0) << "of " << kProcesses;
}
