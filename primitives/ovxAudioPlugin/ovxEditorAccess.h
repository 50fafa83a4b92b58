#pragma once
// How the engine layer reaches the editor without linking any window library: the editor, its
// module panels and the skinned controls implement these small interfaces, and the editor layer
// registers a factory for its editor window. Without a registered factory the engine runs with no
// editor at all.

#include <wx/string.h>

#include <functional>
#include <mutex>
#include <vector>

class wxWindow;
class Sn_miscNativeAccess;
class Sn_miscCoreAccess;

// The interface every skinned control calls when the user presses, drags and releases it.
class ovxControlCallback
{
public:
    virtual ~ovxControlCallback() = default;
    virtual void beginEdit() = 0;
    virtual void endEdit() = 0;
    virtual void whileEditing() = 0;
};

// A module's panel as the engine sees it.
class ovxModulePanelAccess
{
public:
    virtual ~ovxModulePanelAccess() = default;
    // With false: posts the refresh to the GUI thread and returns at once (safe from any thread).
    // With true (GUI thread only): copies the module's state into the controls now.
    virtual void reflectGUI(bool immediately) = 0;
    // The panel's window, for the editor's layout.
    virtual wxWindow* getWindow() = 0;
    // GUI thread: destroys the panel window; the panel's destructor calls the module's clearGUI.
    virtual void destroyPanel() = 0;
    // The panel's controls follow its module's on/off state. With false: posted to the GUI thread
    // (safe from any thread). With true (GUI thread only): at once.
    virtual void doEnableDisableAllControls(bool immediately) = 0;
    // Any thread: the module is about to be deleted where its panel cannot be destroyed (off the
    // GUI thread). The panel drops its module and never reaches it again (its later destruction
    // calls no clearGUI); the editor's next rebuild removes it.
    virtual void forgetModule() = 0;
};

// The open editor as the engine sees it. Everything that touches a window runs on the GUI thread;
// the operations marked "any thread" only post.
class ovxEditorAccess
{
public:
    virtual ~ovxEditorAccess() = default;
    virtual wxWindow* getWindow() = 0;
    // The chain header panel, or null while the rack is not built.
    virtual ovxModulePanelAccess* getChainHeader() = 0;
    // GUI thread: repaints the whole editor.
    virtual void OnRefreshGUI() = 0;
    // With true (GUI thread): rebuilds the rack now. With false (any thread): posts the rebuild.
    virtual void refreshModuleConfiguration(bool synchronous) = 0;
    // Any thread: queues "IDS_LOAD_DEFAULT_CABINET" (not handled at once) with the module that asks
    // and its cabinet file; the GUI thread's handler then puts a convolver after that module.
    virtual void queueLoadDefaultCabinet(Sn_miscCoreAccess* module, const wxString& cabinetFile) = 0;
    // Any thread: the chain header refills its program and bank lists on the GUI thread.
    virtual void postRefreshDropDowns() = 0;
    // GUI thread: the panel writes its module's documentation files.
    virtual void generateDocumentation(ovxModulePanelAccess* panel, int category) = 0;
    // GUI thread: shows the module tweak dialog for a panel modally.
    virtual void showModuleTweak(ovxModulePanelAccess* panel, const wxString& caption) = 0;
    // GUI thread: shows the about window with these lines over parent.
    virtual void showAbout(wxWindow* parent, const wxString& picturePath,
                           const std::vector<wxString>& lines) = 0;
    // GUI thread: destroys the editor window (its destructor calls the engine's clearEditor).
    virtual void destroyEditor() = 0;
    // GUI thread: true while a modal dialog of the editor is open (its stack of modal windows is
    // not empty); a plug-in keeps its editor window alive then instead of destroying it.
    virtual bool hasModalWindowOpen() { return false; }
};

// The MIDI map dialog while it learns: incoming MIDI goes there instead of the chain.
class ovxMidiLearnAccess
{
public:
    virtual ~ovxMidiLearnAccess() = default;
    // Any thread: records the event when waiting for one and posts the assignment; false otherwise.
    virtual bool receiveMidi(int status, int data1, int data2) = 0;
};

// A process-wide value that one layer registers and others read, from any thread.
template <typename tVALUE>
class ovxHook
{
public:
    void set(tVALUE value)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_value = std::move(value);
    }
    tVALUE get() const
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    tVALUE m_value{};
};

// Registered once by the editor layer; the product engine creates its editor through it.
using ovxEditorFactory = std::function<ovxEditorAccess*(Sn_miscNativeAccess* engine, wxWindow* parent)>;
void ovxSetEditorFactory(ovxEditorFactory factory);
ovxEditorFactory ovxGetEditorFactory();

// Display metrics the editor layer records on the GUI thread. Without a display the engine uses
// a fixed rack height and a typical scroll-bar width.
struct ovxDisplayMetrics
{
    int screenHeight = 0;    // pixels; 0 = no display known
    int scrollBarWidth = 0;  // pixels of a vertical scroll bar
};
void ovxSetDisplayMetrics(const ovxDisplayMetrics& metrics);
ovxDisplayMetrics ovxGetDisplayMetrics();

// Whether host automation is available in this process: true from the start; the plug-in wrapper
// clears it when its host asks. Any thread.
bool isAutomationAvailable();
void setAutomationAvailable(bool available);

constexpr int OVX_HEADLESS_UNIT_HEIGHT = 8;       // module units when no screen height is known
constexpr int OVX_HEADLESS_SCROLLBAR_WIDTH = 16;  // pixels when no display is known
