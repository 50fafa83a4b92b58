// The module panel as the user's handle on the chain: the face menu (replace, insert, delete,
// presets, mono/stereo, tweak), the insert-last button of the first empty slot, the module chooser
// call, and dragging a panel by its margins to another place in the rack or off it to delete it.
// Edits that remove or replace the panel's own module are posted to the editor; appending and
// moving call the engine at once. GUI thread only.

#include "ovxModulePanel.h"

#include "chooseModuleDialog.h"
#include "ovxGenericGUI.h"
#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"

#include "ovxFilmStripControl.h"
#include "ovxPaths.h"
#include "ovxPopupMenu.h"
#include "ovxPushButton.h"
#include "ovxTrace.h"

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include <algorithm>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/ovxModulePanel";
// How far past its left or right edge, in the panel's own x coordinates, a dragged panel must go
// before the drop deletes it. For a panel 700 wide, x = -11 or 711 deletes, while -10 and 710 do
// not.
constexpr int kDeleteMargin = 10;
}  // namespace

// Popup menu choices and button clicks share XRC names. Where a command has both forms, one
// handler takes both, apart from tweak: its menu form must also show the button pressed. A module
// GUI's own table is searched before this one, so an entry there for the same id is found first.
wxBEGIN_EVENT_TABLE(ovxModulePanel, wxPanel)
    EVT_PAINT(ovxModulePanel::OnPaint)
    EVT_ERASE_BACKGROUND(ovxModulePanel::OnEraseBackground)
    EVT_LEFT_DOWN(ovxModulePanel::OnMouseDown)
    EVT_LEFT_UP(ovxModulePanel::OnMouseUp)
    EVT_RIGHT_DOWN(ovxModulePanel::OnMouseDown)
    EVT_RIGHT_UP(ovxModulePanel::OnMouseUp)
    EVT_MOTION(ovxModulePanel::OnMouseMotion)
    EVT_MENU(XRCID("IDS_REPLACE_MODULE"), ovxModulePanel::OnReplaceModule)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_BEFORE"), ovxModulePanel::OnInsertModuleBefore)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_AFTER"), ovxModulePanel::OnInsertModuleAfter)
    EVT_MENU(XRCID("IDS_DELETE_MODULE"), ovxModulePanel::OnDeleteModule)
    EVT_MENU(XRCID("IDS_DELETE_ALL_MODULES"), ovxModulePanel::OnDeleteAllModules)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_LAST"), ovxModulePanel::OnInsertModuleLast)
    EVT_BUTTON(XRCID("IDS_INSERT_MODULE_LAST"), ovxModulePanel::OnInsertModuleLast)
    EVT_MENU(XRCID("IDS_RESET"), ovxModulePanel::OnResetPreset)
    EVT_BUTTON(XRCID("IDS_LOAD_PRESET"), ovxModulePanel::OnLoadPreset)
    EVT_MENU(XRCID("IDS_LOAD_PRESET"), ovxModulePanel::OnLoadPreset)
    EVT_BUTTON(XRCID("IDS_SAVE_PRESET"), ovxModulePanel::OnSavePreset)
    EVT_MENU(XRCID("IDS_SAVE_PRESET"), ovxModulePanel::OnSavePreset)
    EVT_MENU(XRCID("IDS_FORCE_MONO"), ovxModulePanel::OnForceMono)
    EVT_MENU(XRCID("IDS_FORCE_STEREO"), ovxModulePanel::OnForceStereo)
    EVT_BUTTON(XRCID("IDS_TWEAK"), ovxModulePanel::OnTweakButton)
    EVT_MENU(XRCID("IDS_TWEAK"), ovxModulePanel::OnTweakMenu)
    EVT_BUTTON(XRCID("IDS_ENABLE_MODULE"), ovxModulePanel::OnEnableModule)
    EVT_BUTTON(XRCID("IDS_BUTTON_MONO_STEREO"), ovxModulePanel::OnToggleMonoStereo)
    EVT_SIZE(ovxModulePanel::OnSize)
    EVT_MOVE(ovxModulePanel::OnMove)
    EVT_MENU(XRCID("IDS_OVX_CONTROL_MIDI_LEARN"), ovxModulePanel::OnMidiLearn)
    EVT_MENU(XRCID("IDS_OVX_CONTROL_MIDI_CLEAR"), ovxModulePanel::OnMidiClear)
    EVT_MENU(XRCID("IDS_ASYNC_REFLECT_GUI"), ovxModulePanel::OnAsyncReflectGUI)
    EVT_MOUSEWHEEL(ovxModulePanel::OnMouseWheel)
    EVT_BUTTON(XRCID("IDS_DEBUG_TOGGLE"), ovxModulePanel::OnDebugToggleButton)
    EVT_COMMAND_SCROLL(XRCID("IDS_PER_MODULE_OUTPUT_ADJUST"), ovxModulePanel::OnOutputAdjust)
    EVT_COMMAND_SCROLL(XRCID("IDS_TWEAK_ADJUST"), ovxModulePanel::OnTweakAdjust)
    EVT_MOUSE_CAPTURE_LOST(ovxModulePanel::OnCaptureLost)
wxEND_EVENT_TABLE()

// ---- the drag overlay -------------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ovxDragOverlay, wxWindow)
    EVT_PAINT(ovxDragOverlay::OnPaint)
    EVT_ERASE_BACKGROUND(ovxDragOverlay::OnEraseBackground)
wxEND_EVENT_TABLE()

ovxDragOverlay::ovxDragOverlay(wxWindow* editor)
    : wxWindow(editor, wxID_ANY, wxPoint(0, 0), wxSize(OVX_RACK_WIDTH, editor->GetClientSize().GetHeight()),
               wxNO_BORDER, "dragOverlay")
{
    // The rack's panels are siblings of this window, so it has to be on top of them for the frames
    // to be seen.
    Raise();
}

void ovxDragOverlay::setFrame(ovxBitmapPtr frame)
{
    // The drag passes the same bitmap for each frame, redrawn in place, so the pointer alone does
    // not show that anything changed. The Refresh must follow even when the pointer is equal.
    m_frame = std::move(frame);
    Refresh(false);
}

void ovxDragOverlay::OnPaint(wxPaintEvent&)
{
    // The paint DC is made even when there is no frame: wxWidgets needs one in a paint handler to
    // mark the area as painted.
    wxPaintDC dc(this);
    if (m_frame && m_frame->IsOk())
        dc.DrawBitmap(m_frame->asWxBitmap(), 0, 0, false);
}

// ---- mouse ----------------------------------------------------------------------------------------------

void ovxModulePanel::OnMouseDown(wxMouseEvent& event)
{
    // Left and right presses both arrive here. On the face only the right button acts, by opening
    // the menu; on a margin either button starts a drag.
    const int x = event.GetX(), y = event.GetY();
    // What the menu and the drag need of the module, asked under the engine lock while the panel
    // shows it: a program change on another thread may take it out at any time.
    wxString name;
    int routing = 0, mode = 0;
    // The values are copied into locals inside the lambda, so nothing below touches the module
    // after the lock is released. The header and the empty slots have no module and stop at the
    // test of present.
    const bool present = withModule([&](Sn_miscCoreAccess& module) {
        name = module.moduleName();
        routing = module.routingKind();
        mode = module.getChannelMode();
    });
    trace(kSource, __LINE__, OVX_LOG_STATUS, "Mouse click on client position  %dx%d, module %s", x, y,
          present ? static_cast<const char*>(name.utf8_str()) : "Unknown");
    if (!present)
        return;
    // Both bounds belong to the face: x = 32 and x = 718 open the menu, x = 31 and x = 719 drag. A
    // module with a routing kind other than 0 counts as face over its whole width, so it can't be
    // dragged.
    const bool onFace = (x >= OVX_FACE_LEFT && x <= OVX_FACE_RIGHT) || routing != 0;
    if (onFace)
    {
        if (!event.RightDown())
            return;
        wxMenu* menu = wxXmlResource::Get()->LoadMenu("IDS_POPUP_ON_MODULE_FACE");
        if (!menu)
            return;
        const unsigned features = getEffectiveButtonGroupFeatures();
        // Both helpers look the item up first, because wxWidgets asserts when an absent item is
        // enabled or a plain item is checked. A menu resource may therefore leave entries out.
        auto check = [menu](const char* name, bool on) {
            if (wxMenuItem* item = menu->FindItem(XRCID(name)))
                if (item->IsCheckable())
                    item->Check(on);
        };
        auto enable = [menu](const char* name, bool on) {
            if (menu->FindItem(XRCID(name)))
                menu->Enable(XRCID(name), on);
        };
        check("IDS_FORCE_MONO", mode == 1);
        check("IDS_FORCE_STEREO", mode == 2);
        enable("IDS_TWEAK", (features & OVX_BG_TWEAK) != 0);
        enable("IDS_LOAD_PRESET", (features & OVX_BG_LOAD_PRESET) != 0);
        enable("IDS_SAVE_PRESET", (features & OVX_BG_SAVE_PRESET) != 0);
        // Channel mode can be forced only on ordinary modules, those with routing kind 0.
        enable("IDS_FORCE_MONO", routing == 0);
        enable("IDS_FORCE_STEREO", routing == 0);
        ovxPopupMenu::show(this, menu);
        return;
    }

    // A margin of an ordinary module: the drag begins.
    ovxGenericGUI* gui = editor();
    if (!gui)
        return;
    m_bDragging = true;
    m_iGrabY = y;
    // With the capture, motion and button-up events keep coming to this panel when the pointer is
    // outside it, which dropping elsewhere and dropping off the side both depend on. endDrag
    // releases once, so it must not be taken twice.
    if (!HasCapture())
        CaptureMouse();
    m_pSnapshot = gui->renderRack();
    // Two pictures of the rack are kept: the snapshot stays untouched, and the work bitmap is
    // drawn on. Each frame repairs the work bitmap from the snapshot instead of rendering the rack
    // again.
    m_pWorkBitmap = std::make_shared<ovxBitmap>(m_pSnapshot->GetWidth(), m_pSnapshot->GetHeight());
    m_pWorkBitmap->copyRectRows(m_pSnapshot.get(), 0, 0, m_pSnapshot->GetWidth(), m_pSnapshot->GetHeight(), 0, 0);
    // The drawn range starts as the full height, so the first frame restores every row.
    m_iDrawnTop = 0;
    m_iDrawnBottom = m_pSnapshot->GetHeight();
    m_pMoveHereBitmap = std::make_shared<ovxBitmap>(g_installationPath + "/skins/move_here.png", wxBITMAP_TYPE_ANY);
    m_pTargetPanel = nullptr;
    m_bDropDeletes = false;
    // A second button pressed during a drag comes through here again, so an overlay may still
    // exist. The weak reference is null if the editor has already taken it away.
    delete m_pDragOverlay;
    m_pDragOverlay = new ovxDragOverlay(gui);
    m_pDragOverlay->setFrame(m_pWorkBitmap);
}

// Finds the panel under the pointer, then redraws the work bitmap for this position. It also
// leaves the outcome in m_pTargetPanel and m_bDropDeletes, which OnMouseUp acts on, so what is
// drawn and what the drop does must stay in step.
void ovxModulePanel::composeDragFrame(int mouseX, int mouseY)
{
    ovxGenericGUI* gui = editor();
    if (!gui || !m_pWorkBitmap || !m_pSnapshot)
        return;
    m_pTargetPanel = nullptr;
    const wxSize own = GetSize();
    const int pw = own.GetWidth(), ph = own.GetHeight();
    // Where the dragged picture's top left corner lies in the editor, keeping the grabbed point
    // under the pointer. With the panel at y = 300, grabbed at 20 and the pointer now at 150 in
    // panel coordinates, the picture goes to 300 + 150 - 20 = 430.
    const wxPoint picture = gui->ScreenToClient(ClientToScreen(wxPoint(0, mouseY - m_iGrabY)));
    // Only the pointer's height picks the target; x is fixed just inside the panel's left edge. A
    // pointer far off to the side thus still finds a target, which the delete case below requires.
    const wxPoint probe = gui->ScreenToClient(ClientToScreen(wxPoint(1, mouseY)));
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Dragging mouse over main window. Parent coordinates, y = %d", probe.y);
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Dragging mouse over main window. Our coordinates %dx%d", mouseX, mouseY);
    for (wxWindow* child : gui->GetChildren())
    {
        if (child == m_pDragOverlay || !child->IsShown() || !dynamic_cast<ovxModulePanel*>(child))
            continue;
        if (child->GetRect().Contains(probe))
        {
            m_pTargetPanel = child;
            break;
        }
    }

    // Undo the last frame, then draw this one.
    const int width = m_pWorkBitmap->GetWidth();
    // Only the rows the last frame covered are copied back from the snapshot.
    m_pWorkBitmap->copyRectRows(m_pSnapshot.get(), 0, m_iDrawnTop, width, m_iDrawnBottom - m_iDrawnTop, 0, m_iDrawnTop);
    const int px = picture.x, py = picture.y;
    ovxBitmap* face = m_pBackground.get();
    const int faceW = face ? face->GetWidth() : pw;
    const int faceH = face ? face->GetHeight() : ph;
    // Centres an image on the dragged face, or on the window's size when the panel has no
    // background. A picture that failed to load is skipped.
    auto centred = [&](ovxBitmap* image) {
        if (image && image->IsOk())
            m_pWorkBitmap->alphaBlit(image, px + faceW / 2 - image->GetWidth() / 2, py + faceH / 2 - image->GetHeight() / 2,
                                     1.0f);
    };
    auto* target = dynamic_cast<ovxModulePanel*>(m_pTargetPanel.get());
    const wxColour red(255, 0, 0);
    // This case comes first: off to the side, the drop deletes whichever panel lies at that
    // height, even the dragged one's own place.
    if (target && (mouseX < -kDeleteMargin || mouseX > pw + kDeleteMargin))
    {
        if (face)
            m_pWorkBitmap->alphaBlit(face, px, py, 0.66f);
        m_pWorkBitmap->drawBevel(wxRect(0, py, OVX_RACK_WIDTH, ph), red, false);
        m_pWorkBitmap->drawLine(0, py, OVX_RACK_WIDTH - 1, py + ph - 1, red, 1.0f);
        m_pWorkBitmap->drawLine(OVX_RACK_WIDTH - 1, py, 0, py + ph - 1, red, 1.0f);
        centred(m_pDeleteModuleBitmap.get());
        m_bDropDeletes = true;
    }
    else if (target && target->moduleCore() && target->moduleCore() == moduleCore())
    {
        if (face)
            m_pWorkBitmap->alphaBlit(face, px, py, 0.25f);
    }
    else if (target)
    {
        if (face)
            m_pWorkBitmap->alphaBlit(face, px, py, 0.66f);
        centred(m_pMoveHereBitmap.get());
        m_pWorkBitmap->drawBevel(wxRect(0, py, OVX_RACK_WIDTH - 1, ph), red, false);
    }
    else if (face)
        m_pWorkBitmap->alphaBlit(face, px, py, 0.25f);

    // Clamped because the picture may hang over the rack's edge. With py = -40 and ph = 120 the
    // range to restore is 0 to 80.
    m_iDrawnTop = std::clamp(py, 0, m_pWorkBitmap->GetHeight());
    m_iDrawnBottom = std::clamp(py + ph, 0, m_pWorkBitmap->GetHeight());
    if (m_pDragOverlay)
        m_pDragOverlay->setFrame(m_pWorkBitmap);
}

void ovxModulePanel::OnMouseMotion(wxMouseEvent& event)
{
    wxStockCursor cursor = wxCURSOR_ARROW;
    // Cleared on every motion and set again only by composeDragFrame, so moving back over the rack
    // cancels a pending delete.
    m_bDropDeletes = false;
    if (m_bDragging)
    {
        cursor = wxCURSOR_SIZING;
        composeDragFrame(event.GetX(), event.GetY());
    }
    else if (event.GetX() < OVX_FACE_LEFT || event.GetX() > OVX_FACE_RIGHT)
    {
        // The margins of an ordinary module are its drag handles.
        int routing = -1;
        withModule([&](Sn_miscCoreAccess& module) { routing = module.routingKind(); });
        // Routing stays -1 when no module answered, so the header and the empty slots keep the
        // arrow, as do the splitters.
        if (routing == 0)
            cursor = wxCURSOR_SIZING;
    }
    SetCursor(wxCursor(cursor));
}

// Takes down what the drag set up, but leaves m_pTargetPanel and m_bDropDeletes alone, since
// OnMouseUp reads them afterwards.
void ovxModulePanel::endDrag()
{
    m_bDragging = false;
    // The capture is already gone when the drag ends through OnCaptureLost, and releasing a mouse
    // that isn't held makes wxWidgets assert.
    if (HasCapture())
        ReleaseMouse();
    if (m_pDragOverlay)
    {
        m_pDragOverlay->Destroy();
        m_pDragOverlay = nullptr;
    }
    if (m_pParentPanel)
        m_pParentPanel->Refresh(false);
    m_pWorkBitmap.reset();
    m_pSnapshot.reset();
    m_pMoveHereBitmap.reset();
}

void ovxModulePanel::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Another window took the mouse: the drag ends where it is, without a move.
    m_pTargetPanel = nullptr;
    // Both results are dropped before endDrag, so a later button-up has nothing to carry out.
    // wxWidgets expects every window that captures the mouse to handle this event.
    m_bDropDeletes = false;
    if (m_bDragging)
        endDrag();
}

void ovxModulePanel::OnMouseUp(wxMouseEvent&)
{
    if (!m_bDragging)
        return;
    endDrag();
    if (m_bDropDeletes)
    {
        m_bDropDeletes = false;
        wxCommandEvent none;
        // The handler ignores its event, so an empty one will do. The deletion is only posted, and
        // this panel is still whole when the call returns.
        OnDeleteModule(none);
        return;
    }
    // The weak reference gives null if the target window was destroyed since the last frame; the
    // drop then does nothing.
    ovxModulePanel* target = dynamic_cast<ovxModulePanel*>(m_pTargetPanel.get());
    m_pTargetPanel = nullptr;
    if (!target || target == this)
        return;
    // The places and the move under one hold of the engine lock: a program change on another
    // thread meanwhile would move other modules, or read a chain that is being rebuilt.
    CoreLock lock(*this);
    const int a = m_pSnPlugin->getModuleIndex(lock.core);
    if (a < 0)
        return;
    int b = 0;
    if (Sn_miscCoreAccess* targetCore = target->moduleCore())
    {
        b = m_pSnPlugin->getModuleIndex(targetCore);
        if (b < 0)
            return;
        const int routing = m_pSnPlugin->getModuleRoutingKind(b);
        // A drop on a module of routing kind 1 or 2 that stands earlier in the chain goes to the
        // place behind it: from a = 5 onto b = 2, the destination is 3. When b > a the index is
        // used as it is.
        if ((routing == 1 || routing == 2) && b < a)
            b += 1;
    }
    else
    {
        ovxGenericGUI* gui = editor();
        // The target has no module. An empty slot means the last place in the chain; another such
        // panel, like the chain header, means the first.
        b = gui && gui->isEmptySlotImage(target->sharedSlotImage()) ? m_pSnPlugin->getModuleCount() - 1 : 0;
    }
    m_pSnPlugin->moveModule(a, b);
}

// ---- the module chooser -----------------------------------------------------------------------------------

int ovxModulePanel::chooseModule(bool replacing)
{
    chooseModuleDialog dialog(this, 10004, wxGetTranslation("Modules"), wxDefaultPosition, wxSize(-1, 512),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    ovxModuleCoreList catalogue;
    if (ovxModuleCoreList* stock = m_pSnPlugin->getModuleCoreList())
        catalogue = *stock;
    for (int i = 0; i < m_pSnPlugin->getModuleCount(); ++i)
    {
        // One module with a routing kind above 0 is enough to withdraw the splitter from the
        // choice, also when that module is the one being replaced.
        if (m_pSnPlugin->getModuleRoutingKind(i) > 0)
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Chain contains a splitter - remove that from GUI in Choose Module");
            for (MODULE_CORE_INFO& entry : catalogue)
                if (entry.name == "utl_splitter_merge")
                {
                    trace(kSource, __LINE__, OVX_LOG_STATUS, "Found splitter in vCores. Removing it.");
                    // The entry is flagged, not erased: the dialog's answer is a catalogue index,
                    // and erasing would shift the entries behind it.
                    entry.offered = false;
                    break;
                }
            break;
        }
    }
    // Replacing opens on the module's own category; inserting on the one used last.
    const wxString name = replacing ? catalogueName() : wxString();
    // -1 stands for no category of its own: when inserting, and when the module left the panel
    // before its name could be read.
    const int category = name.empty() ? -1 : m_pSnPlugin->getStockModuleCategory(name);
    ovxModuleCategoryList categories;
    if (ovxModuleCategoryList* stock = m_pSnPlugin->getModuleCategories())
        categories = *stock;
    dialog.setModules(categories, catalogue, category);
    dialog.ShowModal();
    return dialog.selection();
}

// ---- chain commands -----------------------------------------------------------------------------------------

void ovxModulePanel::postToEditor(const char* xrcName, int integer)
{
    ovxGenericGUI* gui = editor();
    // The module is read again here because the chooser is modal and other work can run while it
    // is open. If the module has left by then, nothing is posted.
    Sn_miscCoreAccess* core = moduleCore();
    if (!gui || !core)
        return;
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, wxXmlResource::GetXRCID(xrcName));
    // The event carries the module's pointer, not its place in the chain, which may change before
    // the editor handles it. AddPendingEvent queues a copy, so the editor acts after this panel's
    // handler has returned.
    event.SetClientData(core);
    event.SetInt(integer);
    event.SetEventObject(this);
    gui->GetEventHandler()->AddPendingEvent(event);
}

void ovxModulePanel::OnReplaceModule(wxCommandEvent&)
{
    if (!moduleCore())
        return;
    const int index = chooseModule(true);
    if (index != -1)
        postToEditor("IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID", index);
}

void ovxModulePanel::OnInsertModuleAfter(wxCommandEvent&)
{
    if (!moduleCore())
        return;
    const int index = chooseModule(false);
    if (index != -1)
        postToEditor("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID", index);
}

void ovxModulePanel::OnInsertModuleBefore(wxCommandEvent&)
{
    if (!moduleCore())
        return;
    const int index = chooseModule(false);
    if (index != -1)
        postToEditor("IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID", index);
}

void ovxModulePanel::OnDeleteModule(wxCommandEvent&)
{
    if (!moduleCore())
        return;
    postToEditor("IDS_DELETE_MODULE_BY_MODULECORE", 0);
}

void ovxModulePanel::OnInsertModuleLast(wxCommandEvent&)
{
    // No test for a module here, unlike the other insert commands: the button sits on an empty
    // slot, which has none.
    const int index = chooseModule(false);
    if (index != -1)
        m_pSnPlugin->insertModuleLast(index);
}

void ovxModulePanel::OnDeleteAllModules(wxCommandEvent&)
{
    ovxModulePanelAccess* header = m_pSnPlugin->getChainHeader();
    if (!header)
        return;
    // The chain header does the clearing itself. Any other panel queues the same command for the
    // header, where it arrives in this handler again and takes this branch.
    if (header->getWindow() == this)
    {
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Clearing preset...");
        m_pSnPlugin->loadEmptyPreset();
        return;
    }
    wxCommandEvent event(wxEVT_COMMAND_MENU_SELECTED, XRCID("IDS_DELETE_ALL_MODULES"));
    header->getWindow()->GetEventHandler()->AddPendingEvent(event);
}

void ovxModulePanel::OnTweakMenu(wxCommandEvent&)
{
    // The menu command checks the feature mask itself and shows the button pressed while the tweak
    // opens, as a click would.
    if (!(getEffectiveButtonGroupFeatures() & OVX_BG_TWEAK))
        return;
    if (m_pTweakButton)
        m_pTweakButton->setValue(true, false);
    if (m_pSnPlugin->supportsModuleTweak())
        m_pSnPlugin->openModuleTweak(this);
    if (m_pTweakButton)
        m_pTweakButton->setValue(false, false);
}

void ovxModulePanel::OnTweakButton(wxCommandEvent&)
{
    // The button is momentary: the press that sent this is what counts.
    if (m_pSnPlugin->supportsModuleTweak())
        m_pSnPlugin->openModuleTweak(this);
}

void ovxModulePanel::OnTweakAdjust(wxScrollEvent&)
{
    // The lock keeps the module from leaving during the store. Relaxed order is enough because the
    // factor is a single value with no other data published alongside it.
    CoreLock lock(*this);
    if (lock.core && m_pTweakAdjust)
        lock.core->tweakFactor().store(m_pTweakAdjust->getValue(), std::memory_order_relaxed);
}
