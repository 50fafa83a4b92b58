// The editor window of a hosted plug-in, with our scripted plug-in (ovxFuzzScriptedPlugin.cpp)
// whose every answer and request comes from the input: the window the editor layer opens for the
// plug-in's own editor (an X11 window handed to it, its rectangle asked before and after) or for
// its parameters (one skinned slider each, named, labelled and shown as the plug-in says), then
// its life: idle ticks (in which the plug-in may ask for another window size, or anything else),
// slider moves, the window's close box, the host's own close and toggle, an unload and a new load
// while it is open, and the host object going with it open. The input is read by the driver and
// the plug-in in the order of their calls (ovxFuzzHostedScript.h, which has this target's actions
// too); each input gets a host object of its own.
//
// Promises checked: the host's slot names the open window and is empty once the window is closed
// by any road, and the window sees no call after it closed (the address checker sees one); a
// toolkit check is a finding at once. Modal windows are never opened: the plug-in manager is not
// among the actions.

#include "ovxFuzzHostedScript.h"
#include "ovxFuzzScriptedLibrary.h"
#include "ovxFuzzSkin.h"

#include "ovxVSTEditorProxy.h"
#include "ovxVSThost.h"
#include "vstpluginsgui.h"

#include <memory>

namespace
{
constexpr int kMaxActions = 64;

class Session
{
public:
    Session(ovxFuzzSessionReader& input, wxWindow* parent) : m_input(input), m_parent(parent) {}
    ~Session()
    {
        m_host.reset();
        turn();
    }

    void run()
    {
        newHost();
        for (int i = 0; i < kMaxActions && !m_input.atEnd(); ++i)
        {
            step(static_cast<ovxFuzzEditorAction>(m_input.byte() % ovxFuzzEditorCount));
            checkSlot();
        }
    }

private:
    void newHost()
    {
        m_host.reset();
        turn();
        m_host = std::make_unique<ovxVSThost>();
        m_host->loadPlugin(OVX_FUZZ_SCRIPTED_PLUGIN);
    }

    ovxVSTEditorProxy* window() const { return dynamic_cast<ovxVSTEditorProxy*>(m_host->editorWindow()); }

    // The toolkit's turn: windows closed are deleted, the display's events handled.
    static void turn()
    {
        wxTheApp->ProcessPendingEvents();
        wxYield();
    }

    void checkSlot()
    {
        if (ovxVSTEditorProxy* open = window())
        {
            OVX_FUZZ_CHECK(open->isConnected());
            OVX_FUZZ_CHECK(m_host->isLoaded());
        }
    }

    void step(ovxFuzzEditorAction action)
    {
        switch (action)
        {
        case ovxFuzzEditorOpen:
            m_host->openGUI(m_parent);
            OVX_FUZZ_CHECK(m_host->isEditorOpen() == m_host->isLoaded());
            return;
        case ovxFuzzEditorTick:
            if (ovxVSTEditorProxy* open = window())
            {
                wxTimerEvent tick(*open->idleTimer());
                for (int n = 1 + m_input.byte() % 4; n > 0 && window() == open; --n)
                    open->OnTimer(tick);
            }
            return;
        case ovxFuzzEditorSlider:
        {
            const std::uint8_t which = m_input.byte();
            const float value = m_input.real();
            ovxVSTEditorProxy* open = window();
            if (!open || open->paramEntries().empty())
                return;
            const ovxVSTParamEntry& entry = open->paramEntries()[which % open->paramEntries().size()];
            entry.control->setValue(value);
            wxScrollEvent moved(wxEVT_SCROLL_THUMBTRACK, entry.controlId);
            open->OnParamSlider(moved);
            return;
        }
        case ovxFuzzEditorCloseBox:
            if (ovxVSTEditorProxy* open = window())
            {
                wxCloseEvent close(wxEVT_CLOSE_WINDOW, open->GetId());
                open->OnClose(close);
                OVX_FUZZ_CHECK(!m_host->isEditorOpen());
            }
            return;
        case ovxFuzzEditorToggle: m_host->toggleGUI(m_parent); return;
        case ovxFuzzEditorClose:
            m_host->closeGUI();
            OVX_FUZZ_CHECK(!m_host->isEditorOpen());
            return;
        case ovxFuzzEditorUnload:
            m_host->unloadPlugin();
            OVX_FUZZ_CHECK(!m_host->isEditorOpen());
            return;
        case ovxFuzzEditorReload:
            m_host->loadPlugin(OVX_FUZZ_SCRIPTED_PLUGIN);
            OVX_FUZZ_CHECK(!m_host->isEditorOpen());
            return;
        case ovxFuzzEditorTurn: turn(); return;
        case ovxFuzzEditorNewHost: newHost(); return;
        case ovxFuzzEditorCount: return;
        }
    }

    ovxFuzzSessionReader& m_input;
    wxWindow* m_parent;
    std::unique_ptr<ovxVSThost> m_host;
};

// The toolkit, the test skin and the editor layer, started once; the first windows' caches
// (GTK's, fontconfig's) are made before the first input, by an editor of each kind opened and
// closed with the leak checker looking away.
ovxFuzzToolkit& toolkit()
{
    const ovxFuzzLeaksUnwatched unwatched;
    static ovxFuzzToolkit started("fuzz_hosted_editor", true);
    ovxFuzzPlace::get();
    if (started.frame)
    {
        ovxFuzzCopyTestSkin();
        ovxInstallVSThostGui();
        // A plug-in of four parameters without an editor (its flags read as none), then the
        // well-made one with its editor: every answer after the record's is 0, every action an open.
        for (const std::uint8_t shape : {std::uint8_t(4), std::uint8_t(0)})
        {
            std::uint8_t warmUp[48] = {0, shape};
            ovxFuzzSessionReader input(warmUp, sizeof warmUp);
            ovxFuzzScriptedLibrary::get().use(&input);
            Session session(input, started.frame);
            session.run();
        }
        ovxFuzzScriptedLibrary::get().use(nullptr);
    }
    return started;
}
}  // namespace

extern "C" bool ovxFuzzDisplayReady()
{
    return toolkit().frame != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ovxFuzzToolkit& started = toolkit();
    if (!started.frame)
        return 0;
    ovxFuzzSessionReader input(data, size);
    ovxFuzzScriptedLibrary::get().use(&input);
    {
        Session session(input, started.frame);
        session.run();
    }
    ovxFuzzScriptedLibrary::get().use(nullptr);
    return 0;
}
