// The module chain of an engine: positions, moving, creating from the catalogue, inserting (the
// merge module brings both splitters), deleting and replacing, preparing the whole chain, the
// catalogue queries, the module panels and the level meters.

#include "ovxcGenericNative.h"
#include "ovxcGenericNative_trace.h"

#include "ovxSkipSection.h"
#include "ovxSplitter.h"

#include <wx/thread.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#define OVX_ENGINE template <typename tFLOAT, int tQUALITYMODE>
#define OVX_NATIVE ovxcGenericNative<tFLOAT, tQUALITYMODE>

namespace
{
constexpr int kRoutingPlain = 0;
constexpr int kRoutingSplitterB = 2;
constexpr int kRoutingMerge = 3;
} // namespace

// ---- positions and moves ----------------------------------------------------------------------

// The chain is asked under the engine lock: the editor asks from its own thread while a program
// change on another may be taking the chain apart (the lock is taken again by callers holding it).
OVX_ENGINE int OVX_NATIVE::getModuleCount()
{
    ovxCriticalSectionLocker lock(m_engineLock);
    return static_cast<int>(m_modules.size());
}

OVX_ENGINE int OVX_NATIVE::getModuleIndex(Sn_miscCoreAccess* module)
{
    if (!module)
        return -2;
    ovxCriticalSectionLocker lock(m_engineLock);
    for (size_t i = 0; i < m_modules.size(); ++i)
        if (static_cast<Sn_miscCoreAccess*>(m_modules[i]) == module)
            return static_cast<int>(i);
    return -1;
}

OVX_ENGINE int OVX_NATIVE::moveModule(int from, int to)
{
    OVX_GN_SCOPE("moveModule");
    ovxCriticalSectionLocker lock(m_engineLock);
    if (from == to)
        return true;
    const int count = getModuleCount();
    // Positions outside the chain are refused without a change.
    if (from < 0 || to < 0 || from >= count || to >= count)
        return false;

    Module* module = m_modules[static_cast<size_t>(from)];
    m_modules.erase(m_modules.begin() + from);
    m_modules.insert(m_modules.begin() + to, module);
    if (m_pGUI)
        m_pGUI->refreshModuleConfiguration(false);
    moveParamMapEntries(m_paramMap, from, to);
    verifyParamMap(m_paramMap, m_modules);
    return true;
}

// ---- inserting --------------------------------------------------------------------------------

// An insert makes the new module under the engine lock before its preparation opens a skip
// section: an audio block that came meanwhile would wait for the lock, and then for the whole
// preparation too. The edit's own skip section is opened before the lock (see the delete's).
OVX_ENGINE void OVX_NATIVE::insertModuleLast(int catalogueIndex)
{
    OVX_GN_SCOPE("insertModuleLast");
    ovxSkipSection skip(this, false);
    ovxCriticalSectionLocker lock(m_engineLock);
    Module* module = createNewModule(catalogueIndex, true);
    insertSplitterBranches(module, getModuleCount());
}

OVX_ENGINE void OVX_NATIVE::insertSplitterBranches(Module* module, int position)
{
    if (!module)
        return;
    const int p = std::clamp(position, 0, getModuleCount());

    auto enter = [this, p](Module* m)
    {
        m_modules.insert(m_modules.begin() + p, m);
        insertParamMapEntries(m_paramMap, m_modules, p);
        m->prepare();
    };
    enter(module);

    if (module->routingKind() == kRoutingMerge)
    {
        OVX_GN_TRACE(OVX_LOG_STATUS, "User inserts Splitter merge module. Inserting chain A & B as well");
        // B first, then A in front of it: A, B, merge.
        for (Module* splitter : {utl_splitter_b<tFLOAT, tQUALITYMODE>::createModuleInstance(this),
                                 utl_splitter_a<tFLOAT, tQUALITYMODE>::createModuleInstance(this)})
        {
            splitter->resetChannelMode();
            enter(splitter);
        }
    }
    if (m_pGUI)
        m_pGUI->refreshModuleConfiguration(false);
    verifyParamMap(m_paramMap, m_modules);
}

namespace
{
// A new module of a catalogue entry at the target's position plus offset (0 before, 1 after);
// nothing when the target is not in this engine's chain.
template <typename tENGINE>
void insertBeside(tENGINE& engine, Sn_miscCoreAccess* target, int catalogueIndex, int offset)
{
    if (engine.getModuleIndex(target) < 0)
        return;
    ovxSkipSection skip(&engine, false);
    ovxCriticalSectionLocker lock(*engine.getEngineLock());
    const int p = engine.getModuleIndex(target);
    if (p >= 0)
        engine.insertSplitterBranches(engine.createNewModule(catalogueIndex, true), p + offset);
}
} // namespace

OVX_ENGINE void OVX_NATIVE::insertModuleAfter(Sn_miscCoreAccess* target, int catalogueIndex)
{
    OVX_GN_SCOPE("insertModuleAfter");
    insertBeside(*this, target, catalogueIndex, 1);
}

OVX_ENGINE void OVX_NATIVE::insertModuleBefore(Sn_miscCoreAccess* target, int catalogueIndex)
{
    OVX_GN_SCOPE("insertModuleBefore");
    insertBeside(*this, target, catalogueIndex, 0);
}

// ---- deleting and replacing -------------------------------------------------------------------

// A delete and a replace free the old module under the engine lock before the new one's
// preparation opens a skip section (freeing a large module takes milliseconds): an audio block that
// came meanwhile would wait for the lock, and then for the whole preparation too. The edit's own
// skip section is opened before the lock, once the module is found in the chain, so that the block
// plays the silence the edit's preparations play anyway. The inserts do the same.

OVX_ENGINE void OVX_NATIVE::deleteModule(Sn_miscCoreAccess* target)
{
    OVX_GN_SCOPE("deleteModule");
    if (getModuleIndex(target) < 0)
        return;
    ovxSkipSection skip(this, false);
    ovxCriticalSectionLocker lock(m_engineLock);
    int p = target ? getModuleIndex(target) : -1;
    if (p < 0)
        return;
    ++m_chainTakeOuts;
    removeModuleAt(p);
    if (m_pGUI)
        m_pGUI->refreshModuleConfiguration(false);
}

OVX_ENGINE void OVX_NATIVE::replaceModule(Sn_miscCoreAccess* target, int catalogueIndex)
{
    OVX_GN_SCOPE("replaceModule");
    if (getModuleIndex(target) < 0)
        return;
    ovxSkipSection skip(this, false);
    ovxCriticalSectionLocker lock(m_engineLock);
    int p = target ? getModuleIndex(target) : -1;
    if (p < 0)
        return;
    // Counted before the new module is made: its own default-cabinet request sees this edit.
    ++m_chainTakeOuts;
    Module* module = createNewModule(catalogueIndex, true);
    if (!module)
        return;
    removeModuleAt(p);
    // After a splitter group was taken out the position points where the group began; the
    // insertion step keeps it inside the chain whatever order the group stood in.
    insertSplitterBranches(module, p);
}

OVX_ENGINE void OVX_NATIVE::removeModuleAt(int& position)
{
    if (position < 0 || position >= getModuleCount())
        return;
    auto release = [this](int at)
    {
        Module* module = m_modules[static_cast<size_t>(at)];
        module->destroyGUI();
        module->unprepare();
        delete module;
        m_modules.erase(m_modules.begin() + at);
        clearParamMap(m_paramMap, m_modules, at);
    };

    const int kind = m_modules[static_cast<size_t>(position)]->routingKind();
    release(position);
    if (kind > kRoutingPlain)
    {
        // Any one of the splitters or the merge takes the whole group with it; the modules of both
        // branches stay in the main path in their order.
        for (;;)
        {
            const auto it = std::find_if(m_modules.begin(), m_modules.end(),
                                         [](Module* m) { return m->routingKind() > kRoutingPlain; });
            if (it == m_modules.end())
                break;
            release(static_cast<int>(it - m_modules.begin()));
        }
    }
    verifyParamMap(m_paramMap, m_modules);
    if (kind == kRoutingMerge)
        position -= 2;
    else if (kind == kRoutingSplitterB)
        position -= 1;
}

OVX_ENGINE void OVX_NATIVE::deleteCurrentModules(ovxParamMap& map, ModuleChain& chain)
{
    OVX_GN_SCOPE("deleteCurrentModules");
    ovxCriticalSectionLocker lock(m_engineLock);
    ++m_chainTakeOuts;
    while (!chain.empty())
    {
        Module* module = chain.front();
        module->destroyGUI();
        module->unprepare();
        delete module;
        chain.erase(chain.begin());
    }
    clearParamMap(map, chain, -1);
    verifyParamMap(map, chain);
}

template <typename tFLOAT, int tQUALITYMODE>
void ovxcModuleCore<tFLOAT, tQUALITYMODE>::destroyGUI()
{
    ovxCriticalSection* engineLock = m_pEngine ? m_pEngine->getEngineLock() : nullptr;
    if (engineLock)
        engineLock->Enter();
    {
        ovxScopeTrace scope("primitives/ovxAudioPlugin/ovxcModuleCore", __LINE__,
                            tQUALITYMODE == 1 ? "ovxcModuleCore<double, 1>::destroyGUI"
                                              : "ovxcModuleCore<float, 0>::destroyGUI");
        if (ovxModulePanelAccess* panel = m_pPanel)
        {
            m_pPanel = nullptr;
            if (wxThread::IsMain())
            {
                panel->destroyPanel();
            }
            else
            {
                // Windows belong to the GUI thread: the panel lets go of this module now and the
                // editor's rebuild takes the panel down there.
                panel->forgetModule();
                if (ovxEditorAccess* editor = m_pEngine ? m_pEngine->getEditor() : nullptr)
                    editor->refreshModuleConfiguration(false);
            }
        }
        checkGuardBytes("closing GUI");
    }
    if (engineLock)
        engineLock->Leave();
}

// ---- preparing the whole chain ----------------------------------------------------------------

OVX_ENGINE bool OVX_NATIVE::OnPrepareProcessing()
{
    OVX_GN_SCOPE("OnPrepareProcessing");
    ovxCriticalSectionLocker lock(m_engineLock);
    for (Module* module : m_modules)
        module->prepare();
    return true;
}

OVX_ENGINE bool OVX_NATIVE::OnUnprepareProcessing()
{
    OVX_GN_SCOPE("OnUnprepareProcessing");
    ovxCriticalSectionLocker lock(m_engineLock);
    for (Module* module : m_modules)
        module->unprepare();
    return true;
}

// ---- creating from the catalogue --------------------------------------------------------------

OVX_ENGINE typename OVX_NATIVE::Module* OVX_NATIVE::createNewModule(int catalogueIndex, bool autoCabinet)
{
    OVX_GN_SCOPE("createNewModule");
    ovxCriticalSectionLocker lock(m_engineLock);
    if (catalogueIndex < 0 || catalogueIndex >= static_cast<int>(m_moduleCoreList.size()))
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "createNewModule: Index = %d is not in the catalogue", catalogueIndex);
        return nullptr;
    }
    const MODULE_CORE_INFO& info = m_moduleCoreList[static_cast<size_t>(catalogueIndex)];
    OVX_GN_TRACE(OVX_LOG_VERBOSE, "createNewModule: Index = %d, Name = %s", catalogueIndex,
                 static_cast<const char*>(info.name.utf8_str()));

    Module* module = nullptr;
    if constexpr (tQUALITYMODE == 1)
        module = info.createMixdown ? info.createMixdown(this) : nullptr;
    else
        module = info.createRealtime ? info.createRealtime(this) : nullptr;
    if (!module)
    {
        // A record taken out of the stock has no create functions.
        OVX_GN_TRACE(OVX_LOG_ERROR, "createNewModule: Index = %d has no create function", catalogueIndex);
        return nullptr;
    }
    module->resetChannelMode();

    if (autoCabinet)
    {
        const wxString cabinet = module->getDefaultCabinetFile();
        if (!cabinet.empty() && getBoolOption("auto select cabs", true))
        {
            OVX_GN_TRACE(OVX_LOG_VERBOSE, "Module wishes to load cabinet %s",
                         static_cast<const char*>(cabinet.utf8_str()));
            if (m_pGUI)
                m_pGUI->queueLoadDefaultCabinet(module, cabinet);
        }
    }
    return module;
}

OVX_ENGINE typename OVX_NATIVE::Module* OVX_NATIVE::createNewModule(const wxString& moduleName)
{
    OVX_GN_SCOPE("createNewModule");
    // An empty name never matches, so a record taken out of the stock cannot be made by name.
    for (size_t i = 0; !moduleName.empty() && i < m_moduleCoreList.size(); ++i)
        if (m_moduleCoreList[i].name == moduleName)
            return createNewModule(static_cast<int>(i), false);
    OVX_GN_TRACE(OVX_LOG_VERBOSE, "createNewModule: Failed to create module = %s",
                 static_cast<const char*>(moduleName.utf8_str()));
    return nullptr;
}

// ---- catalogue queries and panels -------------------------------------------------------------

OVX_ENGINE ovxModulePanelAccess* OVX_NATIVE::getChainHeader()
{
    ovxCriticalSectionLocker lock(m_engineLock);
    return m_pGUI ? m_pGUI->getChainHeader() : nullptr;
}

OVX_ENGINE int OVX_NATIVE::getModuleRoutingKind(int index)
{
    // The editor asks from its own thread: a program change may be rebuilding the chain meanwhile.
    ovxCriticalSectionLocker lock(m_engineLock);
    if (index < 0 || index >= getModuleCount())
        return kRoutingPlain;
    return m_modules[static_cast<size_t>(index)]->routingKind();
}

OVX_ENGINE ovxModulePanelAccess* OVX_NATIVE::getGUI(int index, wxWindow* parent)
{
    ovxCriticalSectionLocker lock(m_engineLock);
    if (index < 0 || index >= getModuleCount())
        return nullptr;
    Module* module = m_modules[static_cast<size_t>(index)];
    ovxScopeTrace scope("primitives/ovxAudioPlugin/ovxcModuleCore", __LINE__,
                        tQUALITYMODE == 1 ? "ovxcModuleCore<double, 1>::getGUI" : "ovxcModuleCore<float, 0>::getGUI");
    if (!module->getPanel())
        module->setPanel(module->createPanel(parent, 0, 0));
    return module->getPanel();
}

OVX_ENGINE Sn_miscCoreAccess* OVX_NATIVE::findModuleByName(const char* moduleName)
{
    if (!moduleName)
        return nullptr;
    for (Module* module : m_modules)
        if (std::strcmp(module->moduleName(), moduleName) == 0)
            return module;
    return nullptr;
}

OVX_ENGINE int OVX_NATIVE::getStockIndex(const char* moduleName)
{
    if (!moduleName || !*moduleName)
        return -1;
    const wxString name(moduleName);
    for (size_t i = 0; i < m_moduleCoreList.size(); ++i)
        if (m_moduleCoreList[i].name == name)
            return static_cast<int>(i);
    return -1;
}

OVX_ENGINE void OVX_NATIVE::removeModuleFromStock(const char* moduleName)
{
    const int index = getStockIndex(moduleName);
    if (index < 0)
        return;
    // The record keeps its place, so every other stock index stays valid.
    MODULE_CORE_INFO& info = m_moduleCoreList[static_cast<size_t>(index)];
    info.name.clear();
    info.category = OVX_CATEGORY_REMOVED;
    info.createRealtime = nullptr;
    info.createMixdown = nullptr;
    info.offered = false;
    OVX_GN_TRACE(OVX_LOG_STATUS, "Deleted module %s from stock", moduleName);
}

// ---- level meters -----------------------------------------------------------------------------

namespace
{
// 8.656 dB per neper, as every level of the program; silence below anything positive.
float meterToDb(float x)
{
    if (!(x > 0.0f))
        return -FLT_MAX;
    return static_cast<float>(static_cast<double>(std::log(x)) * 4.328 * 2.0);
}
} // namespace

OVX_ENGINE float OVX_NATIVE::getInputLevel()
{
    return meterToDb(static_cast<float>(m_inputMeter.load(std::memory_order_relaxed)));
}

OVX_ENGINE float OVX_NATIVE::getInputGainLevel()
{
    return meterToDb(static_cast<float>(m_inputGainMeter.load(std::memory_order_relaxed)));
}

OVX_ENGINE float OVX_NATIVE::getOutputLevel()
{
    tFLOAT level = m_outputMeter.load(std::memory_order_relaxed);
    const tFLOAT limited = std::clamp(level, tFLOAT(-1000), tFLOAT(1000));
    if (limited != level)
        m_outputMeter.store(limited, std::memory_order_relaxed);
    return meterToDb(static_cast<float>(limited));
}

OVX_ENGINE float OVX_NATIVE::getLimiterActivity()
{
    const tFLOAT activity = m_limiterActivity.load(std::memory_order_relaxed);
    if (std::fabs(activity) >= tFLOAT(1e-20))
        return static_cast<float>(activity);
    m_limiterActivity.store(0, std::memory_order_relaxed);
    return 0.0f;
}

template void ovxcModuleCore<float, 0>::destroyGUI();
template void ovxcModuleCore<double, 1>::destroyGUI();
template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
