// A VST 2 host for tests: loads the built SonderixVst.so with dlopen, answers the plug-in's
// requests as a plain host of interface version 2400 and records them, drives instances through
// the dispatcher, and keeps a scratch data folder (options, session log) per test process.
#pragma once

#include "ovxTestPromises.h"
#include "ovxVstInterface.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ovxvst
{
// ---- the host callback ----

struct HostCall
{
    VstInt32 opcode;
    VstInt32 index;
    VstIntPtr value;
    float opt;
};

class HostState
{
public:
    static HostState& get()
    {
        static HostState state;
        return state;
    }
    void record(const HostCall& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    std::vector<HostCall> calls(VstInt32 opcode)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<HostCall> found;
        for (const HostCall& c : m_calls)
            if (c.opcode == opcode)
                found.push_back(c);
        return found;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }
    VstIntPtr version = 2400;
    VstIntPtr sampleRate = 48000;
    // The transport, for audioMasterGetTime: none unless a test gives one.
    bool answersTime = false;
    VstTimeInfo time{};

private:
    std::mutex m_mutex;
    std::vector<HostCall> m_calls;
};

inline VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    HostState& host = HostState::get();
    // Asked at every block on the audio thread: answered as a real host does, without the record
    // (which allocates).
    if (opcode == audioMasterGetTime)
        return host.answersTime ? reinterpret_cast<VstIntPtr>(&host.time) : 0;
    host.record({opcode, index, value, opt});
    switch (opcode)
    {
    case audioMasterVersion: return host.version;
    case audioMasterGetSampleRate: return host.sampleRate;
    case audioMasterGetBlockSize: return 256;
    case audioMasterGetVendorString: std::strcpy(static_cast<char*>(ptr), "Test Vendor"); return 1;
    case audioMasterGetProductString: std::strcpy(static_cast<char*>(ptr), "ovxTestHost"); return 1;
    case audioMasterGetVendorVersion: return 7;
    default: return 0;
    }
}

inline VstIntPtr silentHostCallback(AEffect*, VstInt32, VstInt32, VstIntPtr, void*, float)
{
    return 0;
}

// ---- the plug-in library ----

inline std::string pluginPath()
{
    return OVX_VST_PLUGIN;
}

class PluginLibrary
{
public:
    PluginLibrary() { load(); }
    ~PluginLibrary() { unload(); }
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    void load()
    {
        m_handle = ::dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            ADD_FAILURE() << ::dlerror();
        entry = m_handle ? reinterpret_cast<VstPluginMainProc>(::dlsym(m_handle, "VSTPluginMain")) : nullptr;
        mainEntry = m_handle ? reinterpret_cast<VstPluginMainProc>(::dlsym(m_handle, "main")) : nullptr;
    }
    void unload()
    {
        if (m_handle)
            ::dlclose(m_handle);
        m_handle = nullptr;
        entry = mainEntry = nullptr;
    }
    void* handle() const { return m_handle; }

    VstPluginMainProc entry = nullptr;
    VstPluginMainProc mainEntry = nullptr;

private:
    void* m_handle = nullptr;
};

// One plug-in instance, closed (and so deleted by the plug-in) when it goes.
class Instance
{
public:
    explicit Instance(const PluginLibrary& library, audioMasterCallback host = hostCallback)
        : effect(library.entry ? library.entry(host) : nullptr)
    {
    }
    ~Instance() { close(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void close()
    {
        if (effect)
            dispatch(effClose);
        effect = nullptr;
    }
    std::string text(VstInt32 opcode, VstInt32 index = 0)
    {
        char buffer[256] = {};
        dispatch(opcode, index, 0, buffer);
        return buffer;
    }
    // open, 48 kHz, 256 frames, running.
    void start(float rate = 48000.0f, VstIntPtr frames = 256)
    {
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effSetBlockSize, 0, frames);
        dispatch(effMainsChanged, 0, 1);
    }
    std::vector<unsigned char> chunk(bool program = true)
    {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, program ? 1 : 0, 0, &data);
        if (!data || size <= 0)
            return {};
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(bytes, bytes + size);
    }
    VstIntPtr setChunk(std::vector<unsigned char> bytes)
    {
        return dispatch(effSetChunk, 1, static_cast<VstIntPtr>(bytes.size()), bytes.data());
    }

    AEffect* effect;
};

// A thread of the host's own: runs work and, when it is to run on, waits after it until stopped (at
// the latest as it goes). Made once work is done; a worker that does not run on has ended by then.
class HostWorker
{
public:
    HostWorker(const std::function<void()>& work, bool runsOn)
    {
        std::atomic<bool> done{false};
        m_thread = std::thread([&, runsOn] {
            work();
            done = true;
            while (runsOn && !m_stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        while (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!runsOn)
            m_thread.join();
    }
    ~HostWorker() { stop(); }
    HostWorker(const HostWorker&) = delete;
    HostWorker& operator=(const HostWorker&) = delete;
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A stereo block run through processReplacing: the same value in, both channels out.
struct Block
{
    explicit Block(int frames) : in{std::vector<float>(frames), std::vector<float>(frames)},
                                 out{std::vector<float>(frames), std::vector<float>(frames)}
    {
    }
    void run(AEffect* effect, float value)
    {
        for (auto& c : in)
            std::fill(c.begin(), c.end(), value);
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        effect->processReplacing(effect, inputs, outputs, static_cast<VstInt32>(in[0].size()));
    }
    std::vector<float> in[2];
    std::vector<float> out[2];
};

// The first sample whose bits differ between two outputs, -1 for none, -2 for outputs of different
// lengths.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return -2;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

// ---- the data folder ----

// A scratch data folder for this process: options.ini written as asked, the session log on.
class Installation
{
public:
    // factoryContent: the data folder starts empty but for the skin, so the plug-in fills it from
    // the factory content beside it, as on a first start after installing.
    explicit Installation(bool factoryContent = false)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "sonderix-vst-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data()) ? pattern : std::string();
        ::setenv("SONDERIX_INSTALLATION_DIR", m_dir.c_str(), 1);
        // The skin as the build made it: the plug-in's editor is built from it as a user sees it.
        std::error_code ignored;
        std::filesystem::create_directory_symlink(std::filesystem::path(OVX_TEST_BINARY_DIR) / "bin" / "data" / "skins",
                                                  std::filesystem::path(m_dir) / "skins", ignored);
        // The rest of the factory content stays out (the plug-in gives a data folder what it
        // lacks): no factory banks, so a new instance passes its input through as the tests expect.
        if (!factoryContent)
            for (const char* bare : {"banks", "impulses", "reverbs", "speakers"})
                std::filesystem::create_directory(std::filesystem::path(m_dir) / bare, ignored);
        setQualityMode(false);
    }
    ~Installation()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    // Which engine the next instance gets: the mix-down engine for true.
    void setQualityMode(bool mixdown)
    {
        std::ofstream options(m_dir + "/options.ini", std::ios::binary | std::ios::trunc);
        options << "[options]\r\nlog=true\r\nqualitymode=" << (mixdown ? "true" : "false") << "\r\n";
    }
    const std::string& dir() const { return m_dir; }
    // The session log written since the last mark (the whole log before any).
    std::string log() const
    {
        const std::string all = wholeLog();
        return all.size() > m_mark ? all.substr(m_mark) : std::string();
    }
    // Later reads see only what is written from now on: one test's lines in a shared log.
    void mark() { m_mark = wholeLog().size(); }
    // How often text occurs in the session log (as written: '<' and '&' of the text escaped).
    std::size_t logCount(const std::string& text) const
    {
        const std::string all = log();
        std::size_t count = 0;
        for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
            ++count;
        return count;
    }
    // Whether text comes into the session log within 10 s: a row traced on an audio thread is
    // written a moment later, by the engine's fault thread.
    bool logComes(const std::string& text) const
    {
        for (int i = 0; i < 5000; ++i)
        {
            if (logCount(text) > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    std::string wholeLog() const
    {
        std::ifstream file(m_dir + "/Session.htm", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string m_dir;
    std::size_t m_mark = 0;
};

// ---- an X11 parent window, as a host gives its editor ----

class HostWindow
{
public:
    HostWindow(int width = 1000, int height = 800)
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, width, height, 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~HostWindow()
    {
        if (m_display)
        {
            if (m_window)
                XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return m_window != 0; }
    void* handle() const { return reinterpret_cast<void*>(m_window); }
    Window window() const { return m_window; }

    struct Child
    {
        Window id;
        int x, y, width, height;
        bool mapped;
        std::string className;
    };
    std::vector<Child> children(Window parent = 0)
    {
        std::vector<Child> found;
        XSync(m_display, False);
        Window root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, parent ? parent : m_window, &root, &up, &list, &count))
            return found;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes a{};
            XGetWindowAttributes(m_display, list[i], &a);
            XClassHint hint{};
            std::string name;
            if (XGetClassHint(m_display, list[i], &hint))
            {
                name = hint.res_class ? hint.res_class : "";
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            found.push_back({list[i], a.x, a.y, a.width, a.height, a.map_state == IsViewable, name});
        }
        if (list)
            XFree(list);
        return found;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

inline bool haveDisplay()
{
    const char* display = std::getenv("DISPLAY");
    return display && display[0];
}
}  // namespace ovxvst
