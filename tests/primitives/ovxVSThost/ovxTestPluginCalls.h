// The calls one of our test plug-ins (ovxTestPlugin.cpp) received, as the tests that load it read
// them: the library the host loaded answers through its export ovxTestPluginCalls.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace ovxtest
{
// The entry, and processing with the block's frames as its value; every other call is the
// dispatcher's opcode with its value.
constexpr long kEntryCall = -2;
constexpr long kProcessCall = -1;

struct PluginCall
{
    long opcode;
    long value;
    bool operator==(const PluginCall&) const = default;
};

inline void PrintTo(const PluginCall& call, std::ostream* out)
{
    *out << "{" << call.opcode << ", " << call.value << "}";
}

// Calls `use` with the export `symbol` of the loaded library at `path` (of type `Export`), when the
// library is loaded and has it.
template <typename Export, typename Use>
void useExport(const std::string& path, const char* symbol, Use use)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return;
    if (auto exported = reinterpret_cast<Export>(dlsym(library, symbol)))
        use(exported);
    dlclose(library);
}

// What the loaded library at `path` received since its entry last ran; empty when it is not loaded.
inline std::vector<PluginCall> pluginCalls(const std::string& path)
{
    std::vector<PluginCall> calls;
    useExport<int (*)(long*, int)>(path, "ovxTestPluginCalls", [&](auto read) {
        std::vector<long> raw(2 * 4096);
        const int count = read(raw.data(), 4096);
        for (int i = 0; i < count && i < 4096; ++i)
            calls.push_back({raw[2 * i], raw[2 * i + 1]});
    });
    return calls;
}

// The time one block of the plug-in was given, as it read it from its host.
struct BlockTime
{
    double samplePos;
    double sampleRate;
    double ppqPos;
    double nanoSeconds;
    int frames;
};

// The time every block of the loaded library at `path` was given since its entry last ran.
inline std::vector<BlockTime> blockTimes(const std::string& path)
{
    std::vector<BlockTime> times;
    useExport<int (*)(double*, int)>(path, "ovxTestPluginTimes", [&](auto read) {
        constexpr int kMax = 8192;
        std::vector<double> raw(5 * kMax);
        const int count = read(raw.data(), kMax);
        for (int i = 0; i < count && i < kMax; ++i)
            times.push_back({raw[5 * i], raw[5 * i + 1], raw[5 * i + 2], raw[5 * i + 3], static_cast<int>(raw[5 * i + 4])});
    });
    return times;
}

// The calls from position `from` on that are not processing.
inline std::vector<PluginCall> dispatcherCalls(const std::vector<PluginCall>& calls, std::size_t from = 0)
{
    std::vector<PluginCall> out;
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].opcode != kProcessCall)
            out.push_back(calls[i]);
    return out;
}

inline int countOf(const std::vector<PluginCall>& calls, long opcode)
{
    int n = 0;
    for (const PluginCall& call : calls)
        n += call.opcode == opcode ? 1 : 0;
    return n;
}
}  // namespace ovxtest

namespace ovxtest
{
// Keeps a library loaded while it lives, so that its record of calls outlives the host's unloading.
class HeldLibrary
{
public:
    explicit HeldLibrary(const std::string& path) : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~HeldLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    HeldLibrary(const HeldLibrary&) = delete;
    HeldLibrary& operator=(const HeldLibrary&) = delete;
    void* handle() const { return m_handle; }

private:
    void* m_handle;
};
}  // namespace ovxtest
