// The file test. A library of another maker runs its own code the moment it is loaded, so the test
// runs in a helper program of ours (ovxVstProbe), started afresh for each file: whatever the
// library does there (a fault, an abort, an endless loop) ends only the helper, which the scan
// then records with the crash mark.

#include "ovxVSThost.h"

#include "ovxFile.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
std::mutex g_helperLock;
std::string g_helper;            // empty: ovxVstProbe beside the program, or one folder up
int g_timeoutMs = 20000;
std::function<bool()> g_waitHook;
std::atomic<bool> g_toldNoHelper{false};

// The helper's answer on its descriptor 3: a mark, the outcome, the id, the length of the name,
// the length of the loader's reason, then the name and the reason.
constexpr char kAnswerMark[4] = {'O', 'V', 'X', 'Q'};
constexpr int kAnswerFd = 3;
constexpr uint32_t kMaxReason = 1024;

bool fileIsProgram(const std::string& path)
{
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

void closeQuietly(int fd)
{
    if (fd >= 0)
        close(fd);
}
}

void ovxVSThost::setQueryHelper(const std::string& program)
{
    std::lock_guard<std::mutex> lock(g_helperLock);
    g_helper = program;
}

std::string ovxVSThost::queryHelper()
{
    {
        std::lock_guard<std::mutex> lock(g_helperLock);
        if (!g_helper.empty())
            return g_helper;
    }
    return queryHelperBeside(ovxGetProgramDir());
}

std::string ovxVSThost::queryHelperBeside(const wxString& programFolder)
{
    // The plug-in library lives one folder below the programs.
    wxString folder = programFolder;
    for (int up = 0; up < 2 && !folder.empty(); ++up)
    {
        const std::string candidate = ovxNativeFileName(ovxJoinPath(folder, "ovxVstProbe"));
        if (fileIsProgram(candidate))
            return candidate;
        ovxStripFileName(folder);
    }
    return {};
}

void ovxVSThost::setQueryTimeoutMs(int milliseconds)
{
    g_timeoutMs = milliseconds > 0 ? milliseconds : 20000;
}

void ovxVSThost::setQueryWaitHook(std::function<bool()> hook)
{
    std::lock_guard<std::mutex> lock(g_helperLock);
    g_waitHook = std::move(hook);
}

bool ovxVSThost::queryFileTry(const std::string& path, int32_t& id, std::string& name, std::string* error)
{
    OVX_SCOPE("ovxVSThost::queryFileTry");
    id = 0;
    name.clear();
    OVX_TRACE(OVX_LOG_TEXTDUMP, "Testing file %s for being a VST plug-in...", path.c_str());
    ModuleHandle module = openModule(path, error);
    if (!module)
    {
        id = -2;
        return false;
    }
    VstPluginMainProc entry = getMainEntry(module);
    if (!entry)
    {
        id = -2;
        if (error)
            *error = "the library exports neither VSTPluginMain nor main";
        closeModule(module);
        return false;
    }
    AEffect* effect = entry(HostCallback);
    // The "main" of a library that is no plug-in may hand back anything: only a true record counts.
    if (!isEffectRecord(effect))
    {
        closeModule(module);
        return false;
    }
    {
        OVX_SCOPE("ovxVSThost::queryFileTry");
        effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    }
    {
        OVX_SCOPE("ovxVSThost::queryFileTry");
        const std::string effectName = askText(effect, effGetEffectName);
        askText(effect, effGetVendorString);
        const std::string product = askText(effect, effGetProductString);
        name = pluginName(product, effectName, path);
    }
    id = effect->uniqueID;
    {
        OVX_SCOPE("ovxVSThost::queryFileTry");
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    closeModule(module);
    return true;
}

bool ovxVSThost::queryFileCrashed(const std::string& path, int32_t& id, std::string& name)
{
    name = cutName(fileBaseName(path));
    id = -1;
    return false;
}

bool ovxVSThost::queryFile(const std::string& path, int32_t& id, std::string& name)
{
    return queryFileIsolated(path, id, name) == ovxVstQueryOutcome::plugin;
}

ovxVstQueryOutcome ovxVSThost::queryFileIsolated(const std::string& path, int32_t& id, std::string& name)
{
    id = 0;
    name.clear();
    const std::string helper = queryHelper();
    if (!fileIsProgram(helper))
    {
        OVX_TRACE(OVX_LOG_ERROR, "The plug-in test program ovxVstProbe was not found: %s not tested", path.c_str());
        // Without it no plug-in can be found: the user hears of it once, whatever thread scans.
        if (!g_toldNoHelper.exchange(true))
            ovxPostMessage(0x104, "%s",
                           "The program ovxVstProbe, which tests VST plug-ins before they are used, was not found "
                           "beside this program.\nNo new VST plug-ins can be found until it is installed again.");
        return ovxVstQueryOutcome::noHelper;
    }
    std::function<bool()> waitHook;
    {
        std::lock_guard<std::mutex> lock(g_helperLock);
        waitHook = g_waitHook;
    }

    // The answer comes through a pipe of its own: a plug-in's chatter on standard output cannot
    // be taken for it. Both ends sit above descriptor 3 so that the child's dup2 always clears
    // close-on-exec on its copy.
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0)
        return ovxVstQueryOutcome::noHelper;
    const int readEnd = fcntl(ends[0], F_DUPFD_CLOEXEC, 10);
    const int writeEnd = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    closeQuietly(ends[0]);
    closeQuietly(ends[1]);
    if (readEnd < 0 || writeEnd < 0)
    {
        closeQuietly(readEnd);
        closeQuietly(writeEnd);
        return ovxVstQueryOutcome::noHelper;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd, kAnswerFd);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that whatever the library starts is ended with it.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

    const char* argv[] = {helper.c_str(), "--query", path.c_str(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, helper.c_str(), &actions, &attributes, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeQuietly(writeEnd);
    if (spawned != 0)
    {
        closeQuietly(readEnd);
        OVX_TRACE(OVX_LOG_ERROR, "Could not start %s: %s", helper.c_str(), std::strerror(spawned));
        return ovxVstQueryOutcome::noHelper;
    }

    // Read the answer until the helper closes its end, ends, or runs out of time.
    std::string answer;
    bool exited = false;
    bool timedOut = false;
    bool stopped = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeoutMs);
    for (bool open = true; open || !exited;)
    {
        if (waitHook && !waitHook())
        {
            stopped = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = !exited;
            break;
        }
        if (open)
        {
            pollfd watch{readEnd, POLLIN, 0};
            const int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (ready > 0)
            {
                char buffer[512];
                const ssize_t got = read(readEnd, buffer, sizeof(buffer));
                if (got > 0 && answer.size() < 4096)
                    answer.append(buffer, static_cast<size_t>(got));
                else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                    open = false;
            }
        }
        else
            usleep(10000);
        // Looks without reaping, so that the group can still be ended under its own number.
        siginfo_t info{};
        if (!exited && waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0
            && info.si_pid == child)
            exited = true;
        if (exited && open)
        {
            // Whatever is still in the pipe came before the exit.
            pollfd watch{readEnd, POLLIN, 0};
            if (poll(&watch, 1, 0) <= 0)
                open = false;
        }
    }
    closeQuietly(readEnd);
    kill(-child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (stopped)
    {
        OVX_TRACE(OVX_LOG_STATUS, "The test of %s was stopped", path.c_str());
        return ovxVstQueryOutcome::stopped;
    }

    const size_t header = sizeof(kAnswerMark) + 4 * sizeof(int32_t);
    const bool cleanExit = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (cleanExit && answer.size() >= header && std::memcmp(answer.data(), kAnswerMark, sizeof(kAnswerMark)) == 0)
    {
        int32_t fields[4];
        std::memcpy(fields, answer.data() + sizeof(kAnswerMark), sizeof(fields));
        const int32_t outcome = fields[0];
        const uint32_t length = static_cast<uint32_t>(fields[2]);
        const uint32_t reasonLength = static_cast<uint32_t>(fields[3]);
        if (outcome >= 0 && outcome <= 2 && length < OVX_VST_TEXT_BUFFER && reasonLength < kMaxReason
            && answer.size() == header + length + reasonLength)
        {
            id = fields[1];
            name.assign(answer.data() + header, length);
            // The loader's reason, as the helper met it: into this program's log.
            if (reasonLength > 0)
                OVX_TRACE(OVX_LOG_STATUS, "Could not load %s: %s", path.c_str(),
                          std::string(answer.data() + header + length, reasonLength).c_str());
            return static_cast<ovxVstQueryOutcome>(outcome);
        }
    }

    queryFileCrashed(path, id, name);
    OVX_TRACE(OVX_LOG_BUG, "queryFile crashed with file %s", path.c_str());
    if (timedOut)
    {
        OVX_TRACE(OVX_LOG_BUG, "The test of %s did not finish within %d ms", path.c_str(), g_timeoutMs);
        return ovxVstQueryOutcome::hung;
    }
    return ovxVstQueryOutcome::crashed;
}

// The helper program's side: runs the test and answers on descriptor 3.
int ovxVstProbeMain(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--query") != 0)
        return 2;
    const std::string path = argv[2];
    int32_t id = 0;
    std::string name;
    std::string reason;
    const bool plugin = ovxVSThost::queryFileTry(path, id, name, &reason);
    int32_t outcome = plugin ? 0 : id == -2 ? 2 : 1;
    if (name.size() >= OVX_VST_TEXT_BUFFER)
        name.resize(OVX_VST_TEXT_BUFFER - 1);
    if (outcome != 2)
        reason.clear();
    if (reason.size() >= kMaxReason)
        reason.resize(kMaxReason - 1);
    std::string answer(kAnswerMark, sizeof(kAnswerMark));
    const int32_t fields[4] = {outcome, id, static_cast<int32_t>(name.size()), static_cast<int32_t>(reason.size())};
    answer.append(reinterpret_cast<const char*>(fields), sizeof(fields));
    answer += name;
    answer += reason;
    for (size_t done = 0; done < answer.size();)
    {
        const ssize_t wrote = write(kAnswerFd, answer.data() + done, answer.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            _exit(3);
        done += static_cast<size_t>(wrote);
    }
    // The library is closed already; its own exit handlers have nothing more to tell us.
    _exit(0);
}
