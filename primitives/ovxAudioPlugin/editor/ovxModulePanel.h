#pragma once
// The base of every panel of the editor's rack: the panel of each chain module (a module GUI
// derives from it), the chain header, the splitter panels and the empty chain slots (plain
// ovxModulePanel objects). A panel knows its module through the module interface (none for the
// header and the slots) and the engine through the engine interface.
//
// A module GUI names its background and loads its XRC panel, finds its controls by XRC name,
// sets parameters through the panel's parameter operations and shows the module in
// OnReflectPresetOnGUI:
//
//   class treblebooster_gui : public ovxModulePanel
//   {
//   public:
//       using ovxModulePanel::ovxModulePanel;
//       wxString getBackgroundName() override { return "treblebooster_background.jpg"; }
//       bool OnCreatePanelAndControls() override
//       {
//           const bool loaded = loadXrcPanel("IDS_TREBLEBOOSTER_GUI");
//           m_pGain = findControl<ovxControl>("IDS_GAIN");
//           return loaded;
//       }
//       void OnReflectPresetOnGUI() override { reflectFloat(m_pGain, 120); }
//       void OnGain(wxScrollEvent&) { setParamFloat(120, controlValue(m_pGain), true); }
//   };
//
// Threads: everything runs on the GUI thread except reflectGUI(false),
// doEnableDisableAllControls(false) and forgetModule(), which any thread may call: they only mark
// the work (lock-free, no allocation) for the editor's next poll.

#include "ovxBitmap.h"
#include "ovxEditorAccess.h"
#include "ovxStockParameters.h"

#include <wx/panel.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <cstdint>
#include <functional>

class Sn_miscNativeAccess;
class Sn_miscCoreAccess;
class ovxGenericGUI;
class ovxControl;
class ovxPushButton;
class ovxFilmStripControl;
class ovxDragOverlay;
class ovxCriticalSection;

// Bits of the button group's feature mask.
enum : unsigned
{
    OVX_BG_LOAD_PRESET = 0x01,
    OVX_BG_SAVE_PRESET = 0x02,
    OVX_BG_MONO_STEREO = 0x04,
    OVX_BG_RESERVED = 0x08,
    OVX_BG_TWEAK = 0x10,
    OVX_BG_ENABLE = 0x20,
    OVX_BG_NORMALIZE_INPUT = 0x40,
    OVX_BG_OUTPUT_ADJUST = 0x80,
};
// The horizontal range of a panel's face; the margins beside it are the drag handles.
inline constexpr int OVX_FACE_LEFT = 32;
inline constexpr int OVX_FACE_RIGHT = 718;
// The engine parameter the debug toggle sets.
inline constexpr int OVX_PARAM_DEBUG = 260;

class wxDialog;

class ovxModulePanel : public wxPanel, public ovxModulePanelAccess
{
public:
    // Creates no window (the XRC resource creates it). core: the module, or null for the chain
    // header and the empty slots.
    ovxModulePanel(wxWindow* parentEditor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                   const wxPoint& position);
    ~ovxModulePanel() override;

    // ---- virtual operations, in their order ----

    // Enables every control but the enable button when the module is on, disables them when off.
    virtual void doEnableDisableAllControls();
    virtual unsigned getButtonGroupFeatures() { return 191; }
    // The background picture's file name under "skins/"; empty makes the panel an empty slot.
    virtual wxString getBackgroundName() { return wxString(); }
    // Loads the panel's XRC panel and finds its controls; answers whether the panel loaded.
    virtual bool OnCreatePanelAndControls() { return false; }
    virtual bool OnCreateEmptyPanel();
    virtual void OnDebugToggle();
    virtual wxPoint getButtonGroupPosition() { return wxPoint(674, 5); }
    // Copies every parameter of the module into the panel's controls.
    virtual void OnReflectPresetOnGUI() {}
    // A file dropped on this panel: a module preset of this module is loaded; other files are left
    // to the editor (false).
    virtual bool OnFileDroppedOnPanel(const wxString& path);
    // The program and bank lists changed (the chain header refills its drop-downs).
    virtual void OnRefreshLists() {}

    // ---- operations ----

    bool setUpPanel();
    void createButtonGroup(wxPoint position);
    void createDebugButtons();
    wxString getBackgroundPath();
    void moveTo(int y);
    unsigned getEffectiveButtonGroupFeatures();
    // true (GUI thread): shows the module now. false (any thread): at the editor's next poll, or
    // through the panel's own event queue on the GUI thread.
    void reflectGUI(bool synchronous) override;
    wxWindow* getWindow() override { return this; }
    void destroyPanel() override;
    void doEnableDisableAllControls(bool immediately) override;
    void forgetModule() override;
    // Any thread: OnRefreshLists runs on the GUI thread soon.
    void requestListRefresh();
    // The editor's next poll finds what other threads asked of this panel (GUI thread).
    void runPendingWork();

    // The documentation of the panel's module (pictures, page variables, registration source).
    void generateDocumentation(int category);

    // ---- parameters (GUI thread). The id becomes the last touched parameter. ----

    bool setParamFloat(int id, float value, bool notify);
    bool setParamInt(int id, int value, bool notify);
    bool setParamBool(int id, bool value, bool notify);
    bool setParamString(int id, const wxString& value);
    bool getParamFloat(int id, float* value);
    bool getParamInt(int id, int* value);
    bool getParamBool(int id, bool* value);
    bool getParamString(int id, wxString* value);
    bool getParamData(int id, float* buffer, int count);
    ovxGenericGUI* getGenericGUI();

    // ---- helpers for module GUIs ----

    // Loads the XRC panel of this name into this panel (the editor as parent).
    bool loadXrcPanel(const wxString& xrcName);
    template <typename T> T* findControl(const char* xrcName)
    {
        return dynamic_cast<T*>(FindWindow(wxXmlResource::GetXRCID(xrcName)));
    }
    // A value control's value as the handlers take it: mirrored for an inverted control, whole
    // numbers (rounded down, within the rounded bounds) while it is integer-locked or Ctrl is held.
    static float controlValue(ovxControl* control);
    // Reads a parameter into a control (nothing for a null control or an unknown id).
    void reflectFloat(ovxControl* control, int id);
    void reflectBool(ovxPushButton* button, int id);

    // ---- chain editing (Part of the panel's event table) ----

    // The module chooser: a catalogue index, or -1 when nothing was chosen.
    int chooseModule(bool replacing);
    bool isDragging() const { return m_bDragging; }

    // ---- state ----

    Sn_miscCoreAccess* moduleCore() const { return m_pModuleCore.load(); }
    // GUI thread: runs use on the module under the engine lock, while the panel still shows it (a
    // module leaves its panel under that lock before it goes); answers whether it ran.
    bool withModule(const std::function<void(Sn_miscCoreAccess&)>& use);
    // GUI thread: the module's catalogue name, asked so; empty for a panel without a module, or
    // whose module has left.
    wxString catalogueName();
    Sn_miscNativeAccess* engine() const { return m_pSnPlugin; }
    wxWindow* parentEditor() const { return m_pParentPanel; }
    bool isSetUp() const { return m_bSetupDone; }
    // Made for a module (it may have forgotten it since).
    bool wasModulePanel() const { return m_bWasModulePanel; }
    wxPoint constructionPosition() const { return wxPoint(m_iPosX, m_iPosY); }
    ovxBitmapPtr background() const { return m_pBackground; }
    ovxBitmap* sharedSlotImage() const { return m_pSharedSlotImage; }
    void setSharedSlotImage(ovxBitmap* image) { m_pSharedSlotImage = image; }
    int lastTouchedParameter() const { return m_iLastTouchedParameter; }
    void setLastTouchedParameter(int id) { m_iLastTouchedParameter = id; }
    ovxPushButton* enableButton() const { return m_pEnableButton; }
    ovxPushButton* monoStereoButton() const { return m_pMonoStereoButton; }
    ovxPushButton* tweakButton() const { return m_pTweakButton; }
    ovxPushButton* loadPresetButton() const { return m_pLoadPresetButton; }
    ovxPushButton* savePresetButton() const { return m_pSavePresetButton; }
    ovxPushButton* normalizeInputButton() const { return m_pNormalizeInputButton; }
    ovxFilmStripControl* outputAdjustKnob() const { return m_pOutputAdjust; }
    ovxPushButton* debugToggle() const { return m_pDebugToggle; }
    ovxFilmStripControl* tweakAdjust() const { return m_pTweakAdjust; }

    // The panel as shown, composed in memory: background (or slot picture) and every skinned
    // control's face at its place.
    ovxBitmapPtr renderSnapshot();

    // GTK gives drops to the window under the pointer: each panel reports the editor's target.
    wxDropTarget* GetDropTarget() const override;

    // ---- event handlers ----

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnReplaceModule(wxCommandEvent& event);
    void OnInsertModuleBefore(wxCommandEvent& event);
    void OnInsertModuleAfter(wxCommandEvent& event);
    void OnDeleteModule(wxCommandEvent& event);
    void OnDeleteAllModules(wxCommandEvent& event);
    void OnInsertModuleLast(wxCommandEvent& event);
    void OnResetPreset(wxCommandEvent& event);
    void OnLoadPreset(wxCommandEvent& event);
    void OnSavePreset(wxCommandEvent& event);
    void OnForceMono(wxCommandEvent& event);
    void OnForceStereo(wxCommandEvent& event);
    void OnToggleMonoStereo(wxCommandEvent& event);
    void OnTweakButton(wxCommandEvent& event);
    void OnTweakMenu(wxCommandEvent& event);
    void OnEnableModule(wxCommandEvent& event);
    void OnMidiLearn(wxCommandEvent& event);
    void OnMidiClear(wxCommandEvent& event);
    void OnAsyncReflectGUI(wxCommandEvent& event);
    void OnDebugToggleButton(wxCommandEvent& event);
    void OnOutputAdjust(wxScrollEvent& event);
    void OnTweakAdjust(wxScrollEvent& event);

    // A module preset file of this panel's module: its extension is the module's name, in any
    // letter case (as the file selector lists the files). GUI thread.
    bool isOwnPresetFile(const wxString& path);
    // Loads a module preset file into the module (the file must be the module's, and its length
    // match the module's preset size); true when it was applied. GUI thread.
    bool loadModulePresetFile(const wxString& path, bool tellUser);
    // Writes the module's preset to a file (through a temporary file, replaced only when whole);
    // true on success. GUI thread.
    bool saveModulePresetFile(const wxString& path, bool tellUser);

protected:
    // The engine lock held for a scope, with the module read again under it (another thread may
    // have made the panel forget its module): every call that reaches the module goes through one.
    class CoreLock
    {
    public:
        explicit CoreLock(ovxModulePanel& panel);
        ~CoreLock();
        CoreLock(const CoreLock&) = delete;
        CoreLock& operator=(const CoreLock&) = delete;
        Sn_miscCoreAccess* core = nullptr;

    private:
        ovxCriticalSection* m_pLock;
    };
    // GUI thread: a model editor of the module run modally over this panel. `attach` hands it the
    // module's model under the engine lock (nothing opens once the module has left the panel); once
    // closed, the module, if still on the panel, rebuilds its processing from the edited model under
    // the lock. Answers whether it did.
    bool runModelEditor(wxDialog& editor, void (Sn_miscCoreAccess::*attach)(wxWindow*));
    // A panel made for a module that has left it: it reaches neither a module nor the engine.
    bool leftByItsModule(const CoreLock& lock) const { return !lock.core && m_bWasModulePanel; }
    // Sets a parameter of the module (of the engine while the panel has no module) under the engine
    // lock and, when asked, tells the host; remembered as the last touched parameter.
    template <typename T>
    bool setParam(int id, T value, bool notify, bool (Sn_miscCoreAccess::*setOnCore)(int, T),
                  bool (Sn_miscNativeAccess::*setOnEngine)(int, T),
                  bool (Sn_miscNativeAccess::*sendAutomation)(int, T));
    // The parameter the control behind the last MIDI learn or clear menu drives, or -1.
    int takeMenuParameter();
    // Under the lock: where the MIDI map keeps this panel's parameters (its module's place in the
    // chain; -1, the engine's own, for a panel without a module); false for a panel whose module
    // has left the chain.
    bool midiMapPlace(const CoreLock& lock, int* moduleIndex);
    // The module's channel mode after the mono/stereo commands (nothing for splitters or merges).
    void setChannelMode(int mode);
    void postToEditor(const char* xrcName, int integer);
    void endDrag();
    void composeDragFrame(int mouseX, int mouseY);

    wxWindow* m_pParentPanel;
    ovxBitmapPtr m_pBackground;                     // owned (shared pointer: controls refer to this member)
    ovxBitmap* m_pSharedSlotImage = nullptr;        // not owned
    ovxBitmapPtr m_pMoveHereBitmap;                 // during a drag
    ovxSharedBitmapPtr m_pDeleteModuleBitmap;       // from the shared cache
    bool m_bDropDeletes = false;
    std::atomic<Sn_miscCoreAccess*> m_pModuleCore;
    Sn_miscNativeAccess* m_pSnPlugin;
    int m_iPosX;
    int m_iPosY;
    ovxPushButton* m_pDebugToggle = nullptr;
    ovxFilmStripControl* m_pTweakAdjust = nullptr;
    bool m_bSetupDone = false;
    bool m_bDragging = false;
    int m_iGrabY = 0;
    int m_iDrawnTop = 0;
    int m_iDrawnBottom = 0;
    // The window under the pointer at the last drag frame; the chain may change under a drag held
    // still (another thread's edit, a default cabinet arriving) and take that window away.
    wxWeakRef<wxWindow> m_pTargetPanel;
    ovxPushButton* m_pNormalizeInputButton = nullptr;
    ovxPushButton* m_pSavePresetButton = nullptr;
    ovxPushButton* m_pMonoStereoButton = nullptr;
    ovxPushButton* m_pLoadPresetButton = nullptr;
    ovxPushButton* m_pTweakButton = nullptr;
    ovxPushButton* m_pEnableButton = nullptr;
    ovxFilmStripControl* m_pOutputAdjust = nullptr;
    ovxBitmapPtr m_pSnapshot;                       // during a drag
    ovxBitmapPtr m_pWorkBitmap;                     // during a drag
    int m_iLastTouchedParameter = -1;

private:
    void applyControlHandOver();
    ovxGenericGUI* editor() const;

    wxWeakRef<ovxDragOverlay> m_pDragOverlay;   // the editor's window: gone with the editor too
    std::atomic<bool> m_bReflectWanted{false};
    std::atomic<bool> m_bEnableWanted{false};
    std::atomic<bool> m_bListRefreshWanted{false};
    bool m_bWasModulePanel = false;
    ovxGenericGUI* m_pRegisteredWith = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// The window that shows the drag frames above the rack while a panel is dragged (GTK draws
// nothing outside a paint, so the frames are painted by a window of their own).
class ovxDragOverlay : public wxWindow
{
public:
    explicit ovxDragOverlay(wxWindow* editor);
    void setFrame(ovxBitmapPtr frame);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

private:
    ovxBitmapPtr m_frame;
    wxDECLARE_EVENT_TABLE();
};
