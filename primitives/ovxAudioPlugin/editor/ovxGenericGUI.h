#pragma once
// The editor of one engine: a panel of fixed size holding a vertical rack 750 pixels wide (the
// chain header at the top, below it the panel of every module of the chain in chain order, below
// them the empty chain slots) with a scroll bar at its right. It rebuilds the rack whenever the
// chain changed, scrolls it, runs the chain edits that module panels post to it, puts a cabinet
// after a newly made amp, and keeps the stack of its open modal dialogs (while one is open the
// module panels are disabled).
//
// The class is abstract; the product editor supplies the window, the repaint, the reaction to
// dropped files and the chain header:
//
//   class SnGUI : public ovxGenericGUI
//   {
//       bool OnCreatePanel() override;                          // window, scroll bar, first rack
//       void OnRefreshGUI() override;                           // repaint
//       ovxModulePanel* createChainHeader(const wxPoint& at) override;
//   };
//
// Threads: everything runs on the GUI thread except refreshModuleConfiguration(false), which any
// thread may call (it only marks the rebuild as wanted and, on the GUI thread, posts it).

#include "ovxBitmap.h"
#include "ovxEditorAccess.h"

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <vector>

class Sn_miscNativeAccess;
class ovxModulePanel;
class ovxGenericGUI;
class ovxSplash;
class wxScrollBar;
class ovxDragOverlay;

// The height unit of the rack, and its width.
inline constexpr int OVX_RACK_UNIT = 64;
inline constexpr int OVX_RACK_WIDTH = 750;
// Entries of the editor's table of empty chain slots.
inline constexpr int OVX_EMPTY_SLOTS = 16;
// The editor's poll timer: reflections and rebuilds asked for on other threads are carried out
// on the GUI thread at its next tick.
inline constexpr int OVX_EDITOR_POLL_TIMER_ID = 4711;
inline constexpr int OVX_EDITOR_POLL_MS = 40;

// The member through which a modal dialog registers on its editor's stack of modal windows: set()
// once the dialog knows its editor, undone by the destructor.
class autoModalWindow
{
public:
    autoModalWindow();
    ~autoModalWindow();
    autoModalWindow(const autoModalWindow&) = delete;
    autoModalWindow& operator=(const autoModalWindow&) = delete;

    void set(wxWindow* window, ovxGenericGUI* editor);

    wxWindow* m_pWindow = nullptr;
    ovxGenericGUI* m_pEditor = nullptr;
};

class ovxGenericGUI : public wxPanel, public ovxEditorAccess
{
public:
    // Creates no window: OnCreatePanel does (two-step creation).
    ovxGenericGUI(Sn_miscNativeAccess* engine, wxWindow* pParent);
    ~ovxGenericGUI() override;

    // ---- virtual operations of the editor, in their order ----

    // Creates the editor's window and scroll bar and builds the first rack.
    virtual bool OnCreatePanel() = 0;
    // Repaints the editor.
    void OnRefreshGUI() override = 0;
    // A file with this full path was dropped on the editor (panel: the panel under the drop, or
    // null). The base does nothing and answers true.
    virtual bool OnFileDropped(const wxString& path);
    // Makes the chain header as a child of the editor at the point; the base makes none.
    virtual ovxModulePanel* createChainHeader(const wxPoint& position);

    // ---- operations ----

    // OnCreatePanel, then the editor's file drop target. The engine calls it once.
    bool createPanelAndDropTarget();
    // true (GUI thread): rebuilds the rack now. false (any thread): the rebuild runs later on the
    // GUI thread; requests that arrive before it ran are served by one rebuild.
    void refreshModuleConfiguration(bool synchronous) override;
    // Sets the scroll offset (0 at the top, negative when scrolled down).
    void scrollTo(int offset, bool updateScrollBar, bool movePanels);
    // Also called by module panels and skinned controls with the wheel events they get.
    void OnMouseWheel(wxMouseEvent& event);
    void freezeOnce();
    void thawOnce();
    // Called through autoModalWindow by every modal dialog of the editor (GUI thread).
    void storeModalWindowOnStack(wxWindow* window);
    void removeModalWindowOnStack(wxWindow* window);
    // Enables or disables the panel of every module; answers the module count.
    int enableModulePanels(bool enable);
    void doNothingHook() {}
    bool handleDroppedFile(const wxString& path) { return OnFileDropped(path); }
    // The editor's own message box (skinned, modal, over the editor). printf-style; answers wxYES 2,
    // wxOK 4, wxNO 8 or wxCANCEL 16.
    int ovxMessage(int style, const char* format, ...) __attribute__((format(printf, 3, 4)));
    int ovxMessageV(int style, const char* format, va_list args);
    // Shows a box later, from the GUI thread's event loop (never from inside a paint, a timer, a
    // construction or a locked section). The text is shown as it stands.
    void postMessage(int style, const wxString& text);
    // Whether the editor's skin loaded (an editor without one runs with plain panels).
    virtual bool skinLoaded() const { return true; }

    // ---- what the engine asks of its editor ----

    wxWindow* getWindow() override { return this; }
    ovxModulePanelAccess* getChainHeader() override;
    void queueLoadDefaultCabinet(Sn_miscCoreAccess* module, const wxString& cabinetFile) override;
    void postRefreshDropDowns() override;
    void generateDocumentation(ovxModulePanelAccess* panel, int category) override;
    void showModuleTweak(ovxModulePanelAccess* panel, const wxString& caption) override;
    void showAbout(wxWindow* parent, const wxString& picturePath, const std::vector<wxString>& lines) override;
    void destroyEditor() override;
    bool hasModalWindowOpen() override;

    // ---- for module panels, dialogs and tests ----

    Sn_miscNativeAccess* engine() const { return m_pSnPlugin; }
    ovxModulePanel* chainHeader() const { return m_pChainHeader; }
    ovxModulePanel* emptySlot(int k) const { return k >= 0 && k < OVX_EMPTY_SLOTS ? m_emptyPanels[k] : nullptr; }
    int scrollOffset() const { return m_iScrollOffset; }
    int contentHeight() const { return m_iContentHeight; }
    wxScrollBar* scrollBar() const { return m_pScrollBar; }
    bool isPerspectiveSkin() const { return m_bPerspectiveSkin; }
    bool isFrozenOnce() const { return m_bFrozen; }
    // The visible rack height: the engine's module units times 64.
    int viewHeight();
    // Whether an image is one of the two empty-slot images (a drop there appends to the chain).
    bool isEmptySlotImage(const ovxBitmap* image) const;
    ovxBitmapPtr* emptyAboveImageMember() { return &m_pEmptyAbove; }
    size_t modalStackSize();

    // Module panels register here while they live, so that reflections asked for on other
    // threads reach them at the next poll (GUI thread).
    void registerPanel(ovxModulePanel* panel);
    void unregisterPanel(ovxModulePanel* panel);

    // The whole rack as shown (panels at their places, with their controls), composed in memory:
    // for drag frames, documentation pictures and golden screenshots.
    ovxBitmapPtr renderRack();
    // Carries out what other threads asked for (reflections, rebuilds) at once; the poll timer
    // calls it.
    void pollPendingWork();

    // The tweak dialog is another part's: it registers how it is shown. Without one, module
    // panels offer no tweak button.
    using TweakRunner = std::function<void(ovxModulePanel* panel, const wxString& caption)>;
    static void setTweakRunner(TweakRunner runner);
    static bool hasTweakRunner();

    // How the editor's message box is answered: the skinned dialog by default; tests and unattended
    // runs install one that answers at once. A responder that answers OVX_ASK_THE_USER hands the box
    // to the skinned dialog after all (the plug-in shows notices without a modal loop and asks its
    // questions in the dialog). Returns the previous one (empty: the dialog).
    // A box asked for off the GUI thread is shown later by the GUI thread; the caller gets the
    // answer a box gets when it cannot be asked now (OK for notices, No or Cancel for questions).
    static constexpr int OVX_ASK_THE_USER = -1;
    using MessageResponder = std::function<int(int style, const wxString& text)>;
    static MessageResponder setMessageResponder(MessageResponder responder);

    // The foreign-window input switch: off while an editor dialog is modal.
    static bool isForeignInputEnabled();

    // Event handlers.
    void OnDeleteModuleByModuleCore(wxCommandEvent& event);
    void OnReplaceModuleByModuleCoreWithId(wxCommandEvent& event);
    void OnInsertModuleAfterByModuleCoreWithId(wxCommandEvent& event);
    void OnInsertModuleBeforeByModuleCoreWithId(wxCommandEvent& event);
    void OnAsyncRefreshModules(wxCommandEvent& event);
    void OnLoadDefaultCabinet(wxCommandEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnPollTimer(wxTimerEvent& event);

protected:
    // The chain's modules as the editor shows them, each looked up again under the engine lock.
    bool isModuleInChain(Sn_miscCoreAccess* core);
    // The module a panel's posted chain command names, when it is still the one the panel showed
    // and in the chain; null otherwise.
    Sn_miscCoreAccess* commandModule(wxCommandEvent& event);
    // Posts a command with an XRC id to this editor (GUI thread, or any thread through the queue).
    void postCommand(const char* xrcName, Sn_miscCoreAccess* core, int integer, const wxString& text);

    Sn_miscNativeAccess* m_pSnPlugin;
    wxWindow* m_pParent;
    ovxBitmapPtr m_pEmptyAbove;   // loaded and released by the product editor
    ovxBitmapPtr m_pEmptyBelow;
    ovxModulePanel* m_pChainHeader = nullptr;
    ovxModulePanel* m_emptyPanels[OVX_EMPTY_SLOTS] = {};
    bool m_bFrozen = false;
    wxScrollBar* m_pScrollBar = nullptr;
    int m_iScrollOffset = 0;
    int m_iContentHeight = 0;
    bool m_bPerspectiveSkin = false;
    std::recursive_mutex m_modalLock;
    std::vector<wxWindow*> m_modalStack;

private:
    void createInsertButton(ovxModulePanel* slot);
    // The panels of the rack from top to bottom (header, modules, empty slots).
    std::vector<ovxModulePanel*> rackPanels();

    int m_iWheelRest = 0;
    std::atomic<bool> m_bRebuildWanted{false};
    std::atomic<bool> m_bRebuildPosted{false};
    std::vector<ovxModulePanel*> m_livePanels;
    wxWeakRef<ovxSplash> m_pAbout;   // the about box this editor opened last, while it shows
    wxTimer m_pollTimer;
    bool m_bRebuilding = false;

    wxDECLARE_EVENT_TABLE();
};
