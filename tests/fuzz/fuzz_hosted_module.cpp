// The chain's vsthost module with the scripted plug-in (ovxFuzzScriptedPlugin.cpp), whose every
// answer and request comes from the input: the module, in the chain of an engine of either build,
// names the plug-in in its preset block by the id the plug-in list gives the scripted library and
// loads it, then the input's session plays: blocks of the chain of any length (past a slice of the
// host), the module's preset taken (the plug-in's chunk or parameter values stored, compressed
// where shorter) and given to a new module in its place, which loads the plug-in again and gives
// it that state, programs and their names through the panel's ids, levels, MIDI, a new
// preparation at another rate, a block given to the module in place as the panel's reset and
// module preset files give it (the saved one, one naming the plug-in, a reset, the plug-in list's
// marks, an id the list does not hold). The input is read by the driver and the plug-in in the
// order of their calls (ovxFuzzHostedScript.h; the driver's actions are this file's own).
//
// The first byte picks the engine build (bit 0) and whether the GUI thread's posted work runs
// later (bit 1), as where an event loop or the plug-in build's pump runs it: then the module
// posts its loads, the chain plays on while they wait, blocks and preparations come in between,
// and the session's pump action runs them.
//
// Promises checked: every sample of the chain's output is finite (what the module gives may not
// be: a plug-in's samples far above full scale through the module's levels; the chain silences a
// module whose output is not finite or overloaded), and a block no longer than one before it
// allocates nothing; a preset block's fields lie within it (a state of 0 to 10240 bytes, no more
// parameter values than it holds, a name ended within its field; its levels are stored as they
// were given, and read through the sanitiser), and it names the plug-in the last block given
// named, whatever load came in between (a reset's block names none, and then the plug-in that
// plays on).

#include "ovxFuzzEngine.h"
#include "ovxFuzzHostedScript.h"
#include "ovxFuzzScriptedLibrary.h"
#include "ovxFuzzSupport.h"

#include "ovxAllocGuard.h"
#include "ovxPostedWork.h"
#include "ovxVSTPluginList.h"
#include "vsthost.h"

#include <wx/app.h>
#include <wx/init.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kMaxActions = 64;
constexpr int kMaxFrames = 6000;            // past the host's slice of 4096
constexpr long kMaxSessionFrames = 1 << 17;
const std::int32_t kScriptedId = ovxFourCharCode("OvFz");

enum Action : std::uint8_t
{
    actPlay,
    actSave,
    actRestore,
    actProgram,
    actLevel,
    actMidi,
    actPrepare,
    actAssign,
    actPump,
    actCount
};

ovxFuzzBytes blockNaming(std::int32_t id)
{
    VSTHOST_PRESET block{};
    block.pluginID = id;
    vsthostAccess::storeName(block.pluginName, "Scripted");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block);
    return ovxFuzzBytes(bytes, bytes + sizeof block);
}

std::int32_t blockId(const ovxFuzzBytes& bytes)
{
    VSTHOST_PRESET block{};
    std::memcpy(&block, bytes.data(), std::min(bytes.size(), sizeof block));
    return block.pluginID;
}

// The fields of a block a module gave.
void checkBlock(const ovxFuzzBytes& bytes)
{
    OVX_FUZZ_CHECK(bytes.size() == sizeof(VSTHOST_PRESET));
    VSTHOST_PRESET block;
    std::memcpy(&block, bytes.data(), sizeof block);
    OVX_FUZZ_CHECK(block.dataSize >= 0 && block.dataSize <= OVX_VSTHOST_DATA_SIZE);
    OVX_FUZZ_CHECK(block.paramCount <= 0 || block.paramCount * 4 <= block.dataSize);
    OVX_FUZZ_CHECK(std::memchr(block.pluginName, 0, sizeof block.pluginName) != nullptr);
    OVX_FUZZ_CHECK(block.compressed == 0 || block.compressed == 1);
}

template <typename tFLOAT, int tQUALITYMODE>
class Session
{
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;

public:
    Session(ovxFuzzSessionReader& input, Snd3Native_Nova<tFLOAT, tQUALITYMODE>& engine) : m_input(input), m_engine(engine)
    {
        replace(blockNaming(kScriptedId));
    }
    // The engine is the process's: the next input finds an empty chain at 48 kHz.
    ~Session()
    {
        m_engine.loadEmptyPreset();
        m_engine.setExternalSampleRate(48000.0f);
    }

    void run()
    {
        for (int i = 0; i < kMaxActions && !m_input.atEnd(); ++i)
            step(static_cast<Action>(m_input.byte() % actCount));
    }

private:
    // A new module in the chain in place of any before it, given the block.
    void replace(const ovxFuzzBytes& block)
    {
        m_engine.loadEmptyPreset();
        m_engine.insertModuleLast(m_engine.getStockIndex("vsthost"));
        OVX_FUZZ_CHECK(!m_engine.modules().empty());
        m_module = dynamic_cast<Module*>(m_engine.modules().back());
        OVX_FUZZ_CHECK(m_module != nullptr);
        m_module->unprepare();
        m_module->setPresetBlock(block.data(), static_cast<int>(block.size()));
        m_module->prepare();
        m_named = blockId(block);
        m_longest = 0;
    }

    // The module takes a block in place, as the panel's reset and its module preset files give it.
    void assign()
    {
        const std::uint8_t pick = m_input.byte();
        ovxFuzzBytes block;
        switch (pick % 5)
        {
        case 0: block = m_saved.empty() ? blockNaming(kScriptedId) : m_saved; break;
        case 1: block = blockNaming(kScriptedId); break;
        case 2: break;   // a reset
        case 3: block = blockNaming(pick & 8 ? OVX_VST_ID_CRASHED : OVX_VST_ID_NOT_LOADABLE); break;
        default: block = blockNaming(ovxFourCharCode("OvNo")); break;
        }
        m_module->unprepare();
        m_module->setPresetBlock(block.empty() ? nullptr : block.data(), static_cast<int>(block.size()));
        m_module->prepare();
        m_named = block.empty() ? 0 : blockId(block);
        m_longest = 0;
    }

    ovxFuzzBytes presetOf(Module& module)
    {
        std::unique_ptr<unsigned char[]> copy(module.OnGetPreset());
        OVX_FUZZ_CHECK(copy != nullptr);
        ovxFuzzBytes bytes(copy.get(), copy.get() + module.presetDataSize());
        checkBlock(bytes);
        // A reset's block names none: the plug-in that plays on, if any, is named as it is saved.
        OVX_FUZZ_CHECK(m_named == 0 || blockId(bytes) == m_named);
        return bytes;
    }

    void play()
    {
        const int frames = static_cast<int>(std::clamp<std::int64_t>(m_input.integer(), 0, kMaxFrames));
        const std::uint8_t how = m_input.byte();
        if ((m_sessionFrames += frames) > kMaxSessionFrames)
            return;
        std::vector<std::vector<float>> lanes(2, std::vector<float>(static_cast<std::size_t>(frames)));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                lanes[c][i] = how & 1 ? static_cast<float>(0.3 * std::sin(0.02 * i + c)) : 0.0f;
        float* io[2] = {lanes[0].data(), lanes[1].data()};
        {
            // A block no longer than one before it finds every buffer grown.
            const bool steady = frames <= m_longest;
            ovxAllocGuard armed;
            m_engine.processReplacing(io, io, frames);
            if (steady)
                OVX_FUZZ_CHECK(armed.allocations() == 0);
        }
        m_longest = std::max(m_longest, frames);
        for (const auto& lane : lanes)
            OVX_FUZZ_CHECK(std::all_of(lane.begin(), lane.end(), [](float v) { return std::isfinite(v); }));
    }

    void step(Action action)
    {
        switch (action)
        {
        case actPlay: play(); return;
        case actSave: m_saved = presetOf(*m_module); return;
        case actRestore:
            // The saved block (or the one naming the plug-in) into a new module in its place.
            replace(m_saved.empty() ? blockNaming(kScriptedId) : m_saved);
            presetOf(*m_module);
            return;
        case actProgram:
        {
            const int program = static_cast<int>(std::clamp<std::int64_t>(m_input.integer(), INT32_MIN, INT32_MAX));
            m_module->setParameter(OVX_PARAM_VSTHOST_PROGRAM, 0.0f, program, false);
            m_module->setParameter(OVX_PARAM_VSTHOST_PROGRAM_INDEX, 0.0f, program, false);
            wxString name;
            m_module->getStringParameter(OVX_PARAM_VSTHOST_PROGRAM_NAME, &name);
            m_module->getStringParameter(OVX_PARAM_VSTHOST_NAME, &name);
            // The name is kept to that many bytes, and each byte reads as one character at most
            // (a name that is not UTF-8 reads as Latin-1, whose UTF-8 form may be longer).
            OVX_FUZZ_CHECK(name.length() <= static_cast<std::size_t>(OVX_VST_MAX_NAME));
            return;
        }
        case actLevel:
        {
            const bool input = m_input.byte() & 1;
            m_module->setParameter(input ? OVX_PARAM_VSTHOST_INPUT_LEVEL : OVX_PARAM_VSTHOST_OUTPUT_LEVEL,
                                   m_input.real(), 0, false);
            return;
        }
        case actMidi:
        {
            const std::uint8_t status = m_input.byte(), a = m_input.byte(), b = m_input.byte();
            m_engine.processMidiMessage(status, a, b);
            return;
        }
        case actPrepare:
        {
            static const float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f, 192000.0f};
            m_engine.unprepareProcessing();
            m_engine.setExternalSampleRate(kRates[m_input.byte() % 5]);
            m_engine.prepareProcessing();
            m_longest = 0;
            return;
        }
        case actAssign:
            assign();
            presetOf(*m_module);
            return;
        case actPump:
            // The GUI thread's turn: the posted loads run, outside the engine's lock.
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            return;
        case actCount: return;
        }
    }

    ovxFuzzSessionReader& m_input;
    Snd3Native_Nova<tFLOAT, tQUALITYMODE>& m_engine;
    Module* m_module = nullptr;   // the chain's
    std::int32_t m_named = 0;     // the plug-in the last block given to it names
    ovxFuzzBytes m_saved;
    int m_longest = 0;
    long m_sessionFrames = 0;
};

// The plug-in list of the scratch installation names the scripted library.
void listScriptedPlugin()
{
    ovxVSTPluginList list;
    list.m_plugins = {{"Scripted", OVX_FUZZ_SCRIPTED_PLUGIN, kScriptedId, true}};
    OVX_FUZZ_CHECK(list.savePluginList(ovxVSTPluginList::pluginListFile()));
}

// The application whose GUI thread posted work goes to: a console one, since the module's posted
// work opens no window here (the program's hooks for the manager and the editor are not set).
bool startApplication()
{
    OVX_FUZZ_CHECK(wxInitialize());
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void playSession(Snd3Native_Nova<tFLOAT, tQUALITYMODE>& engine, const std::uint8_t* data, std::size_t size,
                 bool posted)
{
    ovxFuzzSessionReader input(data, size);
    ovxFuzzScriptedLibrary::get().use(&input);
    ovxSetPostedWorkPumped(posted);
    {
        Session<tFLOAT, tQUALITYMODE> session(input, engine);
        session.run();
    }
    // Work still waiting finds its module gone; none is left for the next input.
    wxAppConsole::GetInstance()->ProcessPendingEvents();
    ovxSetPostedWorkPumped(false);
    ovxFuzzScriptedLibrary::get().use(nullptr);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool started = (ovxFuzzPlace::get(), startApplication(), listScriptedPlugin(), true);
    (void)started;
    static ovxFuzzEngine<float, 0> realtime;
    static ovxFuzzEngine<double, 1> mixdown;
    // The first byte picks the engine build and the posted work's mode; the rest is the session.
    if (size == 0)
        return 0;
    const bool posted = data[0] & 2;
    if (data[0] & 1)
        playSession(mixdown.engine, data + 1, size - 1, posted);
    else
        playSession(realtime.engine, data + 1, size - 1, posted);
    return 0;
}
