#pragma once
// The module catalogue and its categories: what can be put into a chain, and how the module
// chooser groups it.

#include <wx/string.h>

#include <cstdint>
#include <new>
#include <vector>

template <typename tFLOAT, int tQUALITYMODE> class ovxcModuleCore;
template <typename tFLOAT, int tQUALITYMODE> class ovxcGenericNative;

// A module class's create function for one engine build: a new, unprepared module owned by that engine.
using ovxCreateRealtimeModule = ovxcModuleCore<float, 0>* (*)(ovxcGenericNative<float, 0>* engine);
using ovxCreateMixdownModule = ovxcModuleCore<double, 1>* (*)(ovxcGenericNative<double, 1>* engine);

// The category a blanked catalogue entry carries.
constexpr std::int32_t OVX_CATEGORY_REMOVED = 9999;

struct MODULE_CORE_INFO
{
    wxString name;                                   // the module's class name; key of every lookup
    std::int32_t category = OVX_CATEGORY_REMOVED;    // 0 .. 6
    ovxCreateRealtimeModule createRealtime = nullptr;
    ovxCreateMixdownModule createMixdown = nullptr;
    bool offered = false;                            // the module chooser offers it

    MODULE_CORE_INFO() = default;
    MODULE_CORE_INFO(const wxString& moduleName, std::int32_t moduleCategory, ovxCreateRealtimeModule realtime,
                     ovxCreateMixdownModule mixdown, bool isOffered = true)
        : name(moduleName), category(moduleCategory), createRealtime(realtime), createMixdown(mixdown),
          offered(isOffered)
    {
    }
};

struct MODULE_CATEGORY_INFO
{
    std::int32_t id = 0;          // the value stored in MODULE_CORE_INFO::category
    wxString name;                // shown under the category's button
    std::int32_t buttonType = 0;  // skin number of the category's push button
};

using ovxModuleCoreList = std::vector<MODULE_CORE_INFO>;
using ovxModuleCategoryList = std::vector<MODULE_CATEGORY_INFO>;

// Category ids.
enum
{
    OVX_CATEGORY_PREAMPS = 0,
    OVX_CATEGORY_EFFECTS = 1,
    OVX_CATEGORY_POWERAMPS = 2,
    OVX_CATEGORY_SPEAKERS = 3,
    OVX_CATEGORY_AMPS = 4,
    OVX_CATEGORY_STOMPBOXES = 5,
    OVX_CATEGORY_TOOLS = 6,
};

// Inside a module class template: the class's create function for its build. Null when the memory
// for the module (or for what its constructor builds) cannot be had.
#define OVX_MODULE_CREATE_FUNCTION(cls)                                                             \
    static ovxcModuleCore<tFLOAT, tQUALITYMODE>* createModuleInstance(                              \
        ovxcGenericNative<tFLOAT, tQUALITYMODE>* engine)                                            \
    {                                                                                               \
        try                                                                                         \
        {                                                                                           \
            return new cls<tFLOAT, tQUALITYMODE>(engine);                                           \
        }                                                                                           \
        catch (const std::bad_alloc&)                                                               \
        {                                                                                           \
            return nullptr;                                                                         \
        }                                                                                           \
    }

// The two create functions of a module class template, real-time build first.
#define THE_MODULE_ALLOCATORS(cls) &cls<float, 0>::createModuleInstance, &cls<double, 1>::createModuleInstance

// The body of a <module>_register function.
#define REGISTER_CORE(nameText, cls, categoryId)                                                    \
    cores.push_back(MODULE_CORE_INFO(nameText, categoryId, THE_MODULE_ALLOCATORS(cls), true))

// Every module source ends with one of these: void <module>_register(ovxModuleCoreList& cores).
using ovxModuleRegisterFunction = void (*)(ovxModuleCoreList& cores);
