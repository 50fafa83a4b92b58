// SonderixHost as a user runs it: started on the test's display with a fresh installation folder
// and the JACK server, left to open its stream, closed through its window's close box (the window
// manager's delete request), started again. Unattended: message boxes answer themselves and the
// device dialog takes its first entries without a modal loop.
#include "liveTestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How the program is started: which executable, with which data folder and further environment.
struct HostSetup
{
    fs::path exe = fs::path(OVX_TEST_BINARY_DIR) / "bin" / "SonderixHost";
    fs::path installation;                      // SONDERIX_INSTALLATION_DIR; empty: unset
    std::map<std::string, std::string> env;     // further variables for the program
    fs::path workingDir;                        // empty: the test's own
    bool interactive = false;                   // its dialogs wait for the test's answers
};

HostSetup inFolder(const fs::path& installation)
{
    HostSetup setup;
    setup.installation = installation;
    return setup;
}

// One run of the program; stderr goes to a file beside the installation folder.
class HostProcess
{
public:
    HostProcess(const fs::path& installation, const fs::path& errFile) : HostProcess(inFolder(installation), errFile) {}
    HostProcess(const HostSetup& setup, const fs::path& errFile)
    {
        m_pid = ::fork();
        if (m_pid == 0)
        {
            if (setup.installation.empty())
                ::unsetenv("SONDERIX_INSTALLATION_DIR");
            else
                ::setenv("SONDERIX_INSTALLATION_DIR", setup.installation.c_str(), 1);
            if (!setup.interactive)
                ::setenv("SONDERIX_NONINTERACTIVE", "1", 1);
            else
                ::unsetenv("SONDERIX_NONINTERACTIVE");
            for (const auto& [name, value] : setup.env)
                ::setenv(name.c_str(), value.c_str(), 1);
            if (!setup.workingDir.empty() && ::chdir(setup.workingDir.c_str()) != 0)
                ::_exit(126);
            const int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
            {
                ::dup2(fd, 2);
                ::dup2(fd, 1);
            }
            ::execl(setup.exe.c_str(), setup.exe.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~HostProcess()
    {
        if (m_pid > 0 && !m_bReaped)
        {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }

    // The exit status, or -1 when the program is still running at the deadline.
    int waitForExit(int seconds)
    {
        if (!waitFor([&] { return !running(); }, seconds))
            return -1;
        return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : 128 + WTERMSIG(m_status);
    }
    bool running()
    {
        if (!m_bReaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_bReaped = true;
        return !m_bReaped;
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_bReaped = false;
};

// The X side: finds the program's top-level window and asks it to close as a window manager would.
class Display
{
public:
    Display()
    {
        // A display busy with many test programs at once may refuse a connection for a moment;
        // without DISPLAY there is nothing to wait for.
        if (std::getenv("DISPLAY"))
            waitFor([&] { return (m_pDisplay = XOpenDisplay(nullptr)) != nullptr; }, 20);
        // Other tests open and close windows on the same display meanwhile: a window that vanishes
        // between listing and asking gives BadWindow, which must not end this process.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~Display()
    {
        if (m_pDisplay)
            XCloseDisplay(m_pDisplay);
    }
    bool ok() const { return m_pDisplay != nullptr; }

    // A mapped window of that process that takes WM_DELETE_WINDOW; 0 when there is none yet.
    Window findFrame(pid_t pid, const std::string& titlePart)
    {
        const std::vector<Window> found = findWindows(pid, titlePart);
        return found.empty() ? 0 : found.front();
    }

    // Every mapped top-level window of that process whose title holds `titlePart`.
    std::vector<Window> findWindows(pid_t pid, const std::string& titlePart)
    {
        std::vector<Window> all;
        const Atom pidAtom = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
        Window root = DefaultRootWindow(m_pDisplay), parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_pDisplay, root, &root, &parent, &children, &count))
            return all;
        for (unsigned i = 0; i < count; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_pDisplay, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
            {
                XWindowAttributes attributes;
                char* name = nullptr;
                if (XGetWindowAttributes(m_pDisplay, children[i], &attributes) && attributes.map_state == IsViewable &&
                    XFetchName(m_pDisplay, children[i], &name) && name && std::string(name).find(titlePart) != std::string::npos)
                    all.push_back(children[i]);
                if (name)
                    XFree(name);
            }
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return all;
    }

    // The titles of the process's viewable top-level windows, bottom of the stack first.
    std::vector<std::string> stacking(pid_t pid)
    {
        const Atom pidAtom = XInternAtom(m_pDisplay, "_NET_WM_PID", False);
        Window root = DefaultRootWindow(m_pDisplay), parent = 0, *children = nullptr;
        unsigned count = 0;
        std::vector<std::string> titles;
        if (!XQueryTree(m_pDisplay, root, &root, &parent, &children, &count))
            return titles;
        for (unsigned i = 0; i < count; ++i)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            XWindowAttributes attributes;
            if (XGetWindowProperty(m_pDisplay, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
                XGetWindowAttributes(m_pDisplay, children[i], &attributes) && attributes.map_state == IsViewable)
                titles.push_back(title(children[i]));
            if (data)
                XFree(data);
        }
        if (children)
            XFree(children);
        return titles;
    }

    std::string title(Window window)
    {
        char* name = nullptr;
        std::string text;
        if (XFetchName(m_pDisplay, window, &name) && name)
            text = name;
        if (name)
            XFree(name);
        return text;
    }

    // The window's size on the screen (no window manager: the frame itself).
    std::pair<int, int> size(Window window)
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_pDisplay, window, &attributes))
            return {0, 0};
        return {attributes.width, attributes.height};
    }

    void requestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_pDisplay, window, False, NoEventMask, &event);
        XFlush(m_pDisplay);
    }

private:
    ::Display* m_pDisplay = nullptr;
};

// The integer records of a preferences file, by name (ASCII names).
std::map<std::string, int> intPreferences(const std::string& bytes)
{
    std::map<std::string, int> out;
    std::size_t at = 12;
    auto le32 = [&](std::size_t p) {
        int32_t v = 0;
        std::memcpy(&v, bytes.data() + p, 4);
        return v;
    };
    while (at + 4 <= bytes.size())
    {
        const int length = le32(at);
        if (length <= 0 || at + static_cast<std::size_t>(length) > bytes.size())
            break;
        std::string name;
        for (std::size_t c = at + 4; c < at + 260 && bytes[c + 3] != 0; c += 4)
            name += bytes[c + 3];
        if (le32(at + 1544) == 1)
            out[name] = le32(at + 1680);
        else
            out[name] = -12345;   // a text record
        at += static_cast<std::size_t>(length);
    }
    return out;
}

struct HostRun
{
    std::string err;
    std::string title;
    std::pair<int, int> size;
};

// Starts the program, waits until its stream runs (the preferences are written after a
// successful start), closes its window and waits for the exit.
HostRun runOnce(const fs::path& installation, const fs::path& errFile)
{
    HostRun run;
    Display display;
    EXPECT_TRUE(display.ok());
    const fs::path prefs = installation / "preferences.dat";
    const auto prefsBefore = fs::exists(prefs) ? fs::last_write_time(prefs) : fs::file_time_type::min();
    HostProcess host(installation, errFile);
    Window frame = 0;
    // The frame by its title: with the skin in place the splash window shows beside it at first.
    EXPECT_TRUE(waitFor([&] { return (frame = display.findFrame(host.pid(), "Sonderix Gen 3")) != 0 || !host.running(); },
                        60))
        << "no window appeared";
    EXPECT_NE(frame, 0u) << readText(errFile);
    // The start timer opens the stream 2.5 s after the frame was built; its success writes the preferences.
    EXPECT_TRUE(waitFor(
        [&] { return (fs::exists(prefs) && fs::last_write_time(prefs) != prefsBefore) || !host.running(); }, 60))
        << readText(errFile);
    EXPECT_TRUE(host.running()) << readText(errFile);
    // The CPU display puts the load into the title while audio runs.
    EXPECT_TRUE(waitFor([&] { return display.title(frame).find(" - CPU: ") != std::string::npos; }, 20))
        << display.title(frame);
    run.title = display.title(frame);
    if (frame)
        run.size = display.size(frame);
    if (frame)
        display.requestClose(frame);
    EXPECT_EQ(host.waitForExit(60), 0) << readText(errFile);
    run.err = readText(errFile);
    return run;
}

// The data folder "installation" in `dir`, holding the skin as the build made it, so that the
// editor is built as a user sees it.
fs::path skinnedInstallation(const fs::path& dir)
{
    const fs::path installation = dir / "installation";
    fs::create_directory(installation);
    fs::create_directory_symlink(fs::path(OVX_TEST_BINARY_DIR) / "bin" / "data" / "skins", installation / "skins");
    return installation;
}

// Each test in a scratch folder of its own, with its data folder "installation" in it holding the
// skin; gone after the test.
class EndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED(std::getenv("DISPLAY"), "display", "no display (tools/test.sh provides Xvfb)");
        OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
        dir = makeScratchDir("ovxe2e");
        ASSERT_FALSE(dir.empty());
        installation = skinnedInstallation(dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        if (!dir.empty())
            fs::remove_all(dir, ignored);
    }

    fs::path dir, installation;
};
}  // namespace

TEST_F(EndToEnd, FirstRunWritesBothFilesAndTheSecondRunRestoresThem)
{
    const HostRun first = runOnce(installation, dir / "first.err");
    EXPECT_NE(first.err.find("[Audio devices] unattended: technology 12"), std::string::npos)
        << "a first run asks for devices\n" << first.err;
    std::string snapshot = readText(installation / "live_preset.dat");
    const std::string preferences = readText(installation / "preferences.dat");
    EXPECT_FALSE(snapshot.empty());
    ASSERT_GE(preferences.size(), 12u);
    EXPECT_EQ(preferences.substr(0, 8), std::string("qtmpref\0", 8));
    auto values = intPreferences(preferences);
    EXPECT_EQ(values["audio tech"], 12);
    EXPECT_EQ(values["audio device in"], 0);
    EXPECT_EQ(values["audio device out"], 0);
    EXPECT_EQ(values["audio configuration md5"], -12345) << "the fingerprint is stored";

    // Between the runs the user's output level becomes -6 dB (a float in the chunk's head at byte
    // 16): only a snapshot that was restored can come back with it. And logging is chosen.
    ASSERT_GE(snapshot.size(), 76u);
    const float outputLevelDb = -6.0f;
    std::memcpy(snapshot.data() + 16, &outputLevelDb, sizeof outputLevelDb);
    {
        std::ofstream(installation / "live_preset.dat", std::ios::binary | std::ios::trunc) << snapshot;
        std::ofstream(installation / "options.ini") << "log = true\n";
    }

    const HostRun second = runOnce(installation, dir / "second.err");
    EXPECT_EQ(second.err.find("[Audio devices]"), std::string::npos)
        << "an unchanged device list opens no dialog\n" << second.err;
    EXPECT_EQ(readText(installation / "live_preset.dat"), snapshot) << "the snapshot was not restored";
    const std::string sessionLog = readText(installation / "Session.htm");
    EXPECT_NE(sessionLog.find("mainFrame::OnTimerStartAudio"), std::string::npos) << "no session log of the run";
    EXPECT_NE(sessionLog.find("closed properly"), std::string::npos) << "the session log did not end in order";
    // The devices are as they were; the program current at the close is kept beside them: the
    // first run closed on the program it starts on, the second on a chain changed between the runs,
    // which is no program of a bank.
    auto after = intPreferences(readText(installation / "preferences.dat"));
    EXPECT_EQ(values["live preset program"], 0);
    EXPECT_EQ(after["live preset program"], -1);
    EXPECT_EQ(after["live preset bank"], values["live preset bank"]);
    values.erase("live preset program");
    after.erase("live preset program");
    EXPECT_EQ(after, values);
    // The editor fills the frame: built from the skin, its rack 750 pixels wide beside the scroll
    // bar, at least two units of 64 pixels high.
    EXPECT_NE(sessionLog.find("SnGUI::SnGUI"), std::string::npos) << "no editor in the frame";
    EXPECT_NE(sessionLog.find("XRC file(s) load = Ok"), std::string::npos) << "the editor found no skin";
    for (const HostRun* run : {&first, &second})
    {
        EXPECT_GE(run->size.first, 750);
        EXPECT_LT(run->size.first, 800);
        EXPECT_GE(run->size.second, 128);
    }
    // No message box was needed in either run.
    for (const std::string* err : {&first.err, &second.err})
        EXPECT_EQ(err->find("[Sonderix"), std::string::npos) << *err;
}

// The engine chosen for the next start in the options changes at a restart, and the chain the
// program left comes back in the other engine as it was: the snapshot each start writes at its close
// is the one it read, in either engine, and the session log names the engine of each start.
TEST_F(EndToEnd, TheOtherEngineAtTheNextStartPlaysTheChainAsItWasLeft)
{
    const fs::path factory = fs::path(OVX_TEST_BINARY_DIR) / "bin" / "data";
    for (const char* content : {"banks", "impulses", "reverbs", "speakers"})
        fs::create_directory_symlink(factory / content, installation / content);
    runOnce(installation, dir / "first.err");
    std::string snapshot = readText(installation / "live_preset.dat");
    ASSERT_GE(snapshot.size(), 76u);
    // The user's output level between the runs, so that only a restored snapshot gives it back.
    const float outputLevelDb = -6.0f;
    std::memcpy(snapshot.data() + 16, &outputLevelDb, sizeof outputLevelDb);
    std::ofstream(installation / "live_preset.dat", std::ios::binary | std::ios::trunc) << snapshot;
    for (const char* mode : {"true", "false", "true"})
    {
        SCOPED_TRACE(mode);
        std::ofstream(installation / "options.ini", std::ios::trunc) << "log = true\nqualitymode = " << mode << "\n";
        const HostRun run = runOnce(installation, dir / "run.err");
        EXPECT_EQ(readText(installation / "live_preset.dat"), snapshot) << "the chain did not come back as it was";
        const std::string log = readText(installation / "Session.htm");
        EXPECT_NE(log.find(std::string(mode) == "true" ? "Snd3Native_Nova&lt;double, 1>" : "Snd3Native_Nova&lt;float, 0>"),
                  std::string::npos) << "not the engine chosen";
        EXPECT_EQ(run.err.find("[Sonderix"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("assert"), std::string::npos) << run.err;
    }
}

// A snapshot left by a newer version of the program, whose first module keeps more settings than
// this version reads: the module starts at its defaults, as the program says, and a start that
// changes nothing leaves the file as the newer version wrote it, for its next start.
TEST_F(EndToEnd, ASnapshotOfANewerVersionIsLeftAsItWasByAStartThatChangesNothing)
{
    runOnce(installation, dir / "first.err");
    std::string snapshot = readText(installation / "live_preset.dat");
    // The chunk: a 76-byte head whose 32-bit count at byte 72 gives the 16-byte MIDI map entries
    // that follow it, then one record per module: its name in 32 bytes, the settings' size and the
    // record's length (32-bit each), and the settings. The first module's grow by 16 bytes.
    ASSERT_GE(snapshot.size(), 76u);
    int32_t entries = 0;
    std::memcpy(&entries, snapshot.data() + 72, 4);
    const std::size_t record = 76 + 16 * static_cast<std::size_t>(entries);
    ASSERT_GE(snapshot.size(), record + 40) << "the first run's chain has no module";
    int32_t sizes[2];
    std::memcpy(sizes, snapshot.data() + record + 32, sizeof sizes);
    ASSERT_LE(record + 40 + static_cast<std::size_t>(sizes[1]), snapshot.size());
    snapshot.insert(record + 40 + static_cast<std::size_t>(sizes[1]), std::string(16, '\x55'));
    sizes[0] += 16;
    sizes[1] += 16;
    std::memcpy(snapshot.data() + record + 32, sizes, sizeof sizes);
    std::ofstream(installation / "live_preset.dat", std::ios::binary | std::ios::trunc) << snapshot;

    const HostRun run = runOnce(installation, dir / "second.err");
    EXPECT_NE(run.err.find("newer version"), std::string::npos) << "the reset module is told\n" << run.err;
    EXPECT_EQ(readText(installation / "live_preset.dat"), snapshot) << "the newer version's settings were lost";
    EXPECT_FALSE(fs::exists(installation / "live_preset.dat.old"));
}

// ---- a JACK server that goes away while the program plays ----

namespace
{
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

fs::file_time_type modified(const fs::path& path)
{
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(path, error);
    return error ? fs::file_time_type::min() : time;
}

class HostUnderFaults : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OVX_NEED(std::getenv("DISPLAY"), "display", "no display (tools/test.sh provides Xvfb)");
        ASSERT_TRUE(m_display.ok());
        m_dir = makeScratchDir("ovxfault");
        ASSERT_FALSE(m_dir.empty());
        m_installation = m_dir / "installation";
        fs::create_directory(m_installation);
        m_err = m_dir / "host.err";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // The program's window once its stream runs (the title shows the load); not the splash window
    // a program with its skin shows first.
    Window waitForPlaying(HostProcess& host)
    {
        Window frame = 0;
        EXPECT_TRUE(waitFor([&] { return (frame = m_display.findFrame(host.pid(), "Sonderix Gen")) != 0 || !host.running(); },
                            60))
            << "no window appeared";
        EXPECT_TRUE(frame && waitForTitle(frame, " - CPU: ")) << readText(m_err);
        return frame;
    }
    bool waitForTitle(Window frame, const std::string& part, int seconds = 20)
    {
        return waitFor([&] { return m_display.title(frame).find(part) != std::string::npos; }, seconds);
    }

    Display m_display;
    fs::path m_dir, m_installation, m_err;
};
}  // namespace

// The first start as a new user meets it, with nobody answering for him: the "Audio devices"
// dialog comes up about 3 s after the start, while the splash (which keeps itself in front and
// raises itself every 0.1 s) would still be showing. The dialog is the program's window in front
// and stays so; the splash has gone and does not come back over it.
TEST_F(HostUnderFaults, TheFirstStartsDeviceDialogComesUpInFrontOfTheSplash)
{
    OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
    // The skin as the build made it: the splash shows its picture.
    fs::create_directory_symlink(fs::path(OVX_TEST_BINARY_DIR) / "bin" / "data" / "skins", m_installation / "skins");
    HostSetup setup = inFolder(m_installation);
    setup.interactive = true;
    HostProcess host(setup, m_err);
    Window frame = 0, dialog = 0;
    // The splash is up at first, in front of the program's windows. It is looked for from the
    // start: on a slow host the dialog may come before the splash shows the frame, and the frame
    // then shows only as the splash goes.
    EXPECT_TRUE(waitFor([&] { const auto w = m_display.stacking(host.pid()); return (!w.empty() && w.back() == "Splash") || !host.running(); },
                        60))
        << "no splash in front at the start";
    EXPECT_TRUE(host.running()) << readText(m_err);
    ASSERT_TRUE(waitFor([&] { return (frame = m_display.findFrame(host.pid(), "Sonderix Gen")) != 0 || !host.running(); },
                        60))
        << readText(m_err);
    ASSERT_TRUE(waitFor([&] { return (dialog = m_display.findFrame(host.pid(), "Audio devices")) != 0 || !host.running(); },
                        60))
        << readText(m_err);
    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<std::string> windows = m_display.stacking(host.pid());
        ASSERT_FALSE(windows.empty());
        EXPECT_EQ(windows.back(), "Audio devices");
        EXPECT_EQ(std::count(windows.begin(), windows.end(), std::string("Splash")), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Its close box leaves the program running without sound; the frame's close box ends it.
    m_display.requestClose(dialog);
    EXPECT_TRUE(waitFor([&] { return m_display.findFrame(host.pid(), "Audio devices") == 0; }, 20));
    EXPECT_TRUE(host.running()) << readText(m_err);
    m_display.requestClose(frame);
    EXPECT_EQ(host.waitForExit(60), 0) << readText(m_err);
}

TEST_F(HostUnderFaults, AKilledJackServerStopsTheSoundAndTheProgramStillClosesWithItsFiles)
{
    OwnJackServer server;   // the program finds it through JACK_DEFAULT_SERVER
    ASSERT_TRUE(server.start());
    HostProcess host(m_installation, m_err);
    const Window frame = waitForPlaying(host);
    ASSERT_NE(frame, 0u);

    for (int loss = 1; loss <= 2; ++loss)
    {
        SCOPED_TRACE(loss);
        server.kill();
        EXPECT_TRUE(waitForTitle(frame, " - No audio: ")) << m_display.title(frame);
        EXPECT_TRUE(waitFor([&] { return occurrences(readText(m_err), "] Audio has stopped: ") == static_cast<std::size_t>(loss); }))
            << "the user is told once per loss\n" << readText(m_err);
        if (loss == 2)
            break;
        // The server comes back: the program plays again by itself.
        ASSERT_TRUE(server.start());
        EXPECT_TRUE(waitForTitle(frame, " - CPU: ")) << m_display.title(frame);
    }

    const auto prefsBefore = modified(m_installation / "preferences.dat");
    m_display.requestClose(frame);
    EXPECT_EQ(host.waitForExit(10), 0) << "the program did not close within seconds\n" << readText(m_err);
    EXPECT_TRUE(fs::exists(m_installation / "live_preset.dat"));
    EXPECT_GT(modified(m_installation / "preferences.dat"), prefsBefore) << "the preferences were written at exit";
    EXPECT_EQ(occurrences(readText(m_err), "] Audio has stopped: "), 2u);
}

TEST_F(HostUnderFaults, AJackServerThatHangsDoesNotHoldTheProgramAtItsClose)
{
    OwnJackServer server;
    ASSERT_TRUE(server.start());
    HostProcess host(m_installation, m_err);
    const Window frame = waitForPlaying(host);
    ASSERT_NE(frame, 0u);

    server.freeze();
    EXPECT_TRUE(waitForTitle(frame, " - No audio: the JACK server stopped answering")) << m_display.title(frame);
    const auto prefsBefore = modified(m_installation / "preferences.dat");
    m_display.requestClose(frame);
    EXPECT_EQ(host.waitForExit(10), 0) << readText(m_err);
    EXPECT_TRUE(fs::exists(m_installation / "live_preset.dat"));
    EXPECT_GT(modified(m_installation / "preferences.dat"), prefsBefore);
    server.thaw();
}

// The server goes away while nobody is at the program, and it says so in a box that waits for its
// OK. A session that ends stops its sound server first and then the program (SIGTERM), or the user
// presses Ctrl-C: the program ends with the box up and writes its files, as it does without one.
TEST_F(HostUnderFaults, TheBoxSayingAudioStoppedDoesNotHoldTheProgramAtItsClose)
{
    OwnJackServer server;
    ASSERT_TRUE(server.start());
    {
        // A first run chooses the devices, so that the runs below start playing without asking.
        HostProcess first(m_installation, m_err);
        ASSERT_NE(waitForPlaying(first), 0u);
        ::kill(first.pid(), SIGTERM);
        ASSERT_EQ(first.waitForExit(10), 0) << readText(m_err);
    }
    for (const int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(server.start());
        fs::remove(m_installation / "live_preset.dat");
        HostSetup setup = inFolder(m_installation);
        setup.interactive = true;
        HostProcess host(setup, m_err);
        const Window frame = waitForPlaying(host);
        ASSERT_NE(frame, 0u);
        const auto prefsBefore = modified(m_installation / "preferences.dat");   // written at the start
        server.kill();
        EXPECT_TRUE(waitForTitle(frame, " - No audio: ")) << m_display.title(frame);
        // The box comes up beside the window.
        EXPECT_TRUE(waitFor([&] { return m_display.stacking(host.pid()).size() >= 2; })) << readText(m_err);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(host.pid(), signal);
        EXPECT_EQ(host.waitForExit(10), 0) << "the program did not close within seconds\n" << readText(m_err);
        EXPECT_TRUE(fs::exists(m_installation / "live_preset.dat")) << "the snapshot is written";
        EXPECT_GT(modified(m_installation / "preferences.dat"), prefsBefore) << "the preferences are written";
    }
}

TEST_F(HostUnderFaults, CtrlCOrAClosedTerminalClosesLikeTheCloseBox)
{
    OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
    // SIGHUP: the terminal window that started the program was closed.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
    {
        SCOPED_TRACE(signal);
        fs::remove(m_installation / "live_preset.dat");
        HostProcess host(m_installation, m_err);
        ASSERT_NE(waitForPlaying(host), 0u);
        ::kill(host.pid(), signal);
        EXPECT_EQ(host.waitForExit(10), 0) << readText(m_err);
        EXPECT_TRUE(fs::exists(m_installation / "live_preset.dat")) << "the snapshot is written";
    }
}

// ---- closing while a dialog of a panel is open ----

// The snapshot's chain holds a plug-in host that names a plug-in the (empty) plug-in list lacks:
// once audio runs the program says so and opens the plug-in manager over the module's panel, for
// the user to scan. Closed while the manager is open (idle, or testing a library that hangs) by
// the session's end or Ctrl-C, which reach the frame under the dialog's loop (the close box does
// not: the toolkit holds the frame while a dialog is modal), the program ends the manager, ends,
// and writes its files: the manager, a child of the panel, is never destroyed under its loop.
TEST_F(HostUnderFaults, ClosingWithThePlugInManagerOpenEndsItAndWritesTheFiles)
{
    OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
    // The skin as the build made it: the module's panel is the manager's parent.
    fs::create_directory_symlink(fs::path(OVX_TEST_BINARY_DIR) / "bin" / "data" / "skins", m_installation / "skins");
    // A chain of one plug-in host naming "Seed Plug-in", as our own writer makes it.
    const fs::path seed = fs::path(OVX_TEST_BINARY_DIR) / "fuzz-seeds" / "program_chunk" / "seed-vsthost-parameters";
    ASSERT_TRUE(fs::exists(seed)) << seed;
    // The first folder a scan walks holds a library whose test hangs.
    const fs::path hanging = m_dir / "hanging";
    fs::create_directories(hanging);
    fs::create_symlink(fs::path(OVX_TEST_BINARY_DIR) / "bin" / "testplugins" / "hang.so", hanging / "hang.so");
    const fs::path home = m_dir / "home";
    fs::create_directories(home);

    const struct
    {
        const char* what;
        bool scanning;   // "Auto Scan VSTs": the manager scans as it opens
        int signal;
    } cases[] = {
        {"the manager idle, the session's end", false, SIGTERM},
        {"the manager idle, Ctrl-C", false, SIGINT},
        {"the manager testing a library that hangs, Ctrl-C", true, SIGINT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::copy_file(seed, m_installation / "live_preset.dat", fs::copy_options::overwrite_existing);
        fs::remove(m_installation / "vst_plugins.ini");
        std::ofstream(m_installation / "options.ini") << "Auto Scan VSTs = " << (c.scanning ? "true" : "false") << "\n";
        const auto snapshotBefore = modified(m_installation / "live_preset.dat");
        HostSetup setup = inFolder(m_installation);
        setup.env = {{"LXVST_PATH", hanging.string()}, {"HOME", home.string()}};
        HostProcess host(setup, m_err);
        const Window frame = waitForPlaying(host);
        ASSERT_NE(frame, 0u);
        // The manager, and while it scans its progress window beside it (the same caption).
        const std::size_t windows = c.scanning ? 2 : 1;
        EXPECT_TRUE(waitFor([&] { return m_display.findWindows(host.pid(), "VST plug-ins").size() >= windows; }, 30))
            << readText(m_err);
        EXPECT_NE(readText(m_err).find("The VST plug-in Seed Plug-in could not be found on this system."),
                  std::string::npos) << readText(m_err);
        const auto prefsBefore = modified(m_installation / "preferences.dat");
        ::kill(host.pid(), c.signal);
        EXPECT_EQ(host.waitForExit(15), 0) << "the program did not close as asked\n" << readText(m_err);
        EXPECT_GT(modified(m_installation / "live_preset.dat"), snapshotBefore) << "the snapshot is written";
        EXPECT_GT(modified(m_installation / "preferences.dat"), prefsBefore) << "the preferences are written";
        // The chain came back as it was: the host still names its plug-in.
        EXPECT_NE(readText(m_installation / "live_preset.dat").find("Seed Plug-in"), std::string::npos);
    }
}

// ---- where the program keeps its files ----

TEST_F(HostUnderFaults, NothingIsWrittenOutsideTheDataFolder)
{
    OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
    // A copy of the program in a folder of its own, so that "beside the program" is ours to shape.
    const fs::path prog = m_dir / "prog";
    const fs::path cwd = m_dir / "cwd";
    const fs::path home = m_dir / "home";
    const fs::path xdg = m_dir / "xdg";
    for (const fs::path& folder : {prog, cwd, home})
        fs::create_directories(folder);
    fs::copy_file(fs::path(OVX_TEST_BINARY_DIR) / "bin" / "SonderixHost", prog / "SonderixHost");
    const fs::path besideProgram = prog / "data";
    const fs::path perUser = xdg / "Velkor Electronics" / "Sonderix Gen 3.N";
    const std::vector<std::string> ours = {"preferences.dat", "live_preset.dat", "Session.htm", "options.ini"};
    std::map<std::string, fs::file_time_type> atRoot;
    for (const std::string& name : ours)
        atRoot[name] = modified(fs::path("/") / name);

    const struct
    {
        const char* what;
        const char* variable;       // SONDERIX_INSTALLATION_DIR below the scratch folder; null: unset
        bool defaultBlocked;        // a file stands where the data folder beside the program goes
        bool perUserBlocked;        // and where the per-user folder goes
        fs::path used;              // empty: none
        const char* box;            // what the box says, in part; null: no box
    } cases[] = {
        {"the default is created", nullptr, false, false, besideProgram, nullptr},
        {"a variable naming nothing is reported", "gone", false, false, besideProgram,
         "SONDERIX_INSTALLATION_DIR names \""},
        {"an unwritable default gives the per-user folder", nullptr, true, false, perUser,
         "Could not create the data folder \""},
        {"no folder at all", nullptr, true, true, {}, "runs without a data folder"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove_all(besideProgram, ignored);
        fs::remove_all(xdg, ignored);
        fs::create_directories(xdg);
        if (c.defaultBlocked)
            std::ofstream(besideProgram) << "in the way";
        if (c.perUserBlocked)
            std::ofstream(xdg / "Velkor Electronics") << "in the way";

        HostSetup setup;
        setup.exe = prog / "SonderixHost";
        if (c.variable)
            setup.installation = m_dir / c.variable;
        setup.env = {{"HOME", home.string()}, {"XDG_DATA_HOME", xdg.string()}};
        setup.workingDir = cwd;
        {
            HostProcess host(setup, m_err);
            const Window frame = waitForPlaying(host);
            ASSERT_NE(frame, 0u);
            m_display.requestClose(frame);
            EXPECT_EQ(host.waitForExit(20), 0) << readText(m_err);
        }
        const std::string err = readText(m_err);
        if (c.box)
        {
            EXPECT_NE(err.find(c.box), std::string::npos) << err;
            if (!c.used.empty())
            {
                EXPECT_NE(err.find("Using the data folder \"" + c.used.string() + "\"."), std::string::npos) << err;
            }
        }
        else
        {
            EXPECT_EQ(err.find("[Sonderix"), std::string::npos) << err;
        }
        if (!c.used.empty())
        {
            EXPECT_TRUE(fs::exists(c.used / "preferences.dat"));
            EXPECT_TRUE(fs::exists(c.used / "live_preset.dat"));
        }
        // Nowhere else: not where the program was started, not at the root of the file system.
        EXPECT_TRUE(fs::is_empty(cwd));
        EXPECT_FALSE(c.variable && fs::exists(m_dir / c.variable)) << "a folder named from outside is not made";
        for (const std::string& name : ours)
        {
            EXPECT_EQ(modified(fs::path("/") / name), atRoot[name]) << "/" << name;
        }
        if (c.used != besideProgram)
        {
            EXPECT_FALSE(fs::is_directory(besideProgram));
        }
    }
}

TEST_F(HostUnderFaults, ANewDataFolderGetsTheFactoryContentAndWithoutAnyTheProgramSaysSoOnce)
{
    OVX_NEED(jackServerAnswers(), "jack", "no JACK server answers (tools/test.sh starts one on its dummy backend)");
    const fs::path factory = fs::path(OVX_TEST_BINARY_DIR) / "bin" / "data";
    // The program of the build, whose factory content lies beside it, started on a new, empty
    // data folder (as every test here does): the folder is given the content, and the program
    // starts with its skin and tells nothing.
    {
        HostProcess host(m_installation, m_err);
        const Window frame = waitForPlaying(host);
        ASSERT_NE(frame, 0u);
        m_display.requestClose(frame);
        EXPECT_EQ(host.waitForExit(20), 0) << readText(m_err);
    }
    for (const char* entry : {"skins", "impulses", "reverbs", "speakers", "userguide.pdf"})
    {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(fs::exists(factory / entry));
        EXPECT_TRUE(fs::exists(m_installation / entry));
    }
    EXPECT_TRUE(fs::exists(m_installation / "skins" / "SonderixGen3.xrc"));
    std::string err = readText(m_err);
    EXPECT_EQ(err.find("[editor]"), std::string::npos) << err;

    // A copy of the program without its factory content, on another new folder: one box that
    // names where the skin was looked for, none from the panels, and the program runs and closes.
    const fs::path prog = m_dir / "prog";
    const fs::path data = m_dir / "bare";
    fs::create_directories(prog);
    fs::create_directories(data);
    fs::copy_file(fs::path(OVX_TEST_BINARY_DIR) / "bin" / "SonderixHost", prog / "SonderixHost");
    HostSetup setup = inFolder(data);
    setup.exe = prog / "SonderixHost";
    {
        HostProcess host(setup, m_err);
        const Window frame = waitForPlaying(host);
        ASSERT_NE(frame, 0u);
        m_display.requestClose(frame);
        EXPECT_EQ(host.waitForExit(20), 0) << readText(m_err);
    }
    err = readText(m_err);
    EXPECT_EQ(occurrences(err, "[editor]"), 1u) << err;
    EXPECT_NE(err.find("No skin was found in \"" + (data / "skins").string() + "\" nor in \"" +
                       (prog / "data" / "skins").string() + "\""),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(data / "skins"));
}
