#pragma once
// A program change caught half-way: the host loads a program on a thread of its own, and the first
// module of the old chain to leave holds the change for a while as it is unprepared, with the
// engine lock taken and the old chain and its MIDI map still partly there. Whatever the GUI thread
// asks the engine meanwhile must wait for the change to end, or it reads a chain that never was.

#include "ovxEditorTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Shared by both builds of the module.
struct ovxSlowLeaving
{
    static constexpr int kHoldMs = 300;
    static inline std::atomic<bool> hold{false};
    static inline std::atomic<bool> halfWay{false};
};

template <typename tFLOAT, int tQUALITYMODE>
class ovxSlowLeavingModule : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    using ovxEditorTestModule<tFLOAT, tQUALITYMODE>::ovxEditorTestModule;
    OVX_MODULE_CREATE_FUNCTION(ovxSlowLeavingModule)
    static inline const char* const s_slowName = "test_slow_leaver";
    const char* moduleName() override { return s_slowName; }
    void OnUnprepare() override
    {
        if (!ovxSlowLeaving::hold.exchange(false))
            return;
        ovxSlowLeaving::halfWay = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(ovxSlowLeaving::kHoldMs));
    }
};

// Puts the slow leaver into the engine's catalogue.
inline void ovxAddSlowLeavingModule(Sn_miscNativeAccess* engine)
{
    engine->getModuleCoreList()->push_back(MODULE_CORE_INFO(ovxSlowLeavingModule<float, 0>::s_slowName,
                                                            OVX_CATEGORY_EFFECTS,
                                                            THE_MODULE_ALLOCATORS(ovxSlowLeavingModule), true));
}

// The engine's current program as a host stores it.
inline std::vector<unsigned char> ovxCurrentProgram(Sn_miscNativeAccess* engine)
{
    unsigned char* chunk = nullptr;
    int size = 0;
    if (!engine->getPreset(&chunk, &size) || !chunk)
        return {};
    std::vector<unsigned char> program(chunk, chunk + size);
    delete[] chunk;
    return program;
}

// Loads the program on a thread of the host's and returns once a slow leaver of the chain holds
// the change half-way (at most a few seconds later); the thread ends with the change.
inline std::thread ovxStartHalfwayProgramChange(Sn_miscNativeAccess* engine, const std::vector<unsigned char>& program)
{
    ovxSlowLeaving::halfWay = false;
    ovxSlowLeaving::hold = true;
    std::thread host([engine, &program] {
        engine->setPreset(program.data(), static_cast<int>(program.size()), false);
    });
    for (int waited = 0; !ovxSlowLeaving::halfWay && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return host;
}
