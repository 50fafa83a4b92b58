/*
 * Runs the editor window that holds the rack of module panels. The constructor loads the
 * process-wide skin and the pictures for the empty slots but creates no window; OnCreatePanel
 * makes the panel, then its scroll bar, and last calls refreshModuleConfiguration. From then on
 * events drive it: a scroll moves the rack by the bar's thumb, and a dropped file goes by its
 * extension to the program import, the bank import or the first module that claims it. The
 * destructor takes down the empty slots before it releases their pictures.
 */
#include "Snd3GUI.h"


#include "chainHeaderPanel.h"
#include "ovxModulePanel.h"
#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"

#include "ovxDropDown.h"
#include "ovxFileDropTarget.h"
#include "ovxFilmStripControl.h"
#include "ovxFilmStripControl2.h"
#include "ovxGraph.h"
#include "ovxKnob.h"
#include "ovxNeedleDisplay.h"
#include "ovxPathChooser.h"
#include "ovxPaths.h"
#include "ovxPerspectiveButton.h"
#include "ovxPresetManager.h"
#include "tweakModuleBoard.h"
#include "ovxPushButton.h"
#include "ovxSimpleProgress.h"
#include "ovxSlider.h"
#include "ovxStaticBitmap.h"
#include "ovxStaticText.h"
#include "ovxTextDisplay.h"
#include "ovxTrace.h"

#include <wx/filename.h>
#include <wx/image.h>
#include <wx/scrolbar.h>
#include <wx/xrc/xh_all.h>
#include <wx/xrc/xmlres.h>

#include <mutex>

namespace
{
constexpr const char* kSource = "SonderixGen3/Snd3GUI";
}  // namespace

// The first call does the work and later calls return its remembered result, so a failed load is
// not tried again in the same process. A second thread that arrives during the first call waits in
// call_once and then reads the finished result.
bool snd3LoadSkinResources()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Adding xml handlers...");
        wxXmlResource* resources = wxXmlResource::Get();
        // The resource object takes ownership of each handler, so none is deleted here. A handler
        // has to be registered before a panel that uses its class is built from the resource file.
        resources->AddHandler(new wxBitmapXmlHandler);
        resources->AddHandler(new wxMenuXmlHandler);
        resources->AddHandler(new wxMenuBarXmlHandler);
        resources->AddHandler(new wxDialogXmlHandler);
        resources->AddHandler(new wxSizerXmlHandler);
        resources->AddHandler(new wxStdDialogButtonSizerXmlHandler);
        resources->AddHandler(new wxButtonXmlHandler);
        resources->AddHandler(new wxStaticTextXmlHandler);
        resources->AddHandler(new wxStaticBoxXmlHandler);
        resources->AddHandler(new wxStaticBitmapXmlHandler);
        resources->AddHandler(new wxListCtrlXmlHandler);
        resources->AddHandler(new wxCheckListBoxXmlHandler);
        resources->AddHandler(new wxChoiceXmlHandler);
        resources->AddHandler(new wxSliderXmlHandler);
        resources->AddHandler(new wxGaugeXmlHandler);
        resources->AddHandler(new wxCheckBoxXmlHandler);
        resources->AddHandler(new wxScrollBarXmlHandler);
        resources->AddHandler(new wxRadioBoxXmlHandler);
        resources->AddHandler(new wxRadioButtonXmlHandler);
        resources->AddHandler(new wxComboBoxXmlHandler);
        resources->AddHandler(new wxTextCtrlXmlHandler);
        resources->AddHandler(new wxListBoxXmlHandler);
        resources->AddHandler(new wxUnknownWidgetXmlHandler);
        resources->AddHandler(new wxGenericDirCtrlXmlHandler);
        resources->AddHandler(new wxFrameXmlHandler);

        // The toolkit keeps one reader per image type; a type registered already stays as it is.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG))
            wxImage::AddHandler(new wxJPEGHandler);

        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Loading custom XML handlers...");
        resources->AddHandler(new ovxSliderXmlHandler);
        resources->AddHandler(new ovxKnobXmlHandler);
        resources->AddHandler(new ovxStaticTextXmlHandler);
        resources->AddHandler(new ovxPushButtonXmlHandler);
        resources->AddHandler(new ovxGraphXmlHandler);
        resources->AddHandler(new ovxTextDisplayXmlHandler);
        resources->AddHandler(new ovxStaticBitmapXmlHandler);
        resources->AddHandler(new ovxSimpleProgressXmlHandler);
        resources->AddHandler(new ovxDropDownXmlHandler);
        resources->AddHandler(new ovxFilmStripControlXmlHandler);
        resources->AddHandler(new ovxPerspectiveButtonXmlHandler);
        resources->AddHandler(new ovxFilmStripControl2XmlHandler);
        resources->AddHandler(new ovxNeedleDisplayXmlHandler);
        resources->AddHandler(new wxPanelXmlHandler2);

        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Finished adding xml handlers. Loading xrc file...");
        const wxString product = g_installationPath + "/skins/SonderixGen3.xrc";
        // The existence test comes first, so Load is not called for a file that is absent.
        loaded = wxFileExists(product) && resources->Load(product);
        if (!loaded)
        {
            // Drops whatever a failed load may have left registered under the product's name, so
            // that it does not mix with the fallback skin. When the file was absent there is
            // nothing to unload and the call just returns false.
            resources->Unload(product);
            const wxString fallback = g_installationPath + "/skins/skin.xrc";
            loaded = wxFileExists(fallback) && resources->Load(fallback);
        }
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "XRC file(s) load = %s", loaded ? "Ok" : "Failed!");
    });
    return loaded;
}

// The scroll bar's events are command events and climb from the child to this panel, so the table
// needs no window id for them.
wxBEGIN_EVENT_TABLE(SnGUI, ovxGenericGUI)
    EVT_SIZE(SnGUI::OnSize)
    EVT_MOVE(SnGUI::OnMove)
    EVT_SCROLL(SnGUI::OnScroll)
wxEND_EVENT_TABLE()

SnGUI::SnGUI(Sn_miscNativeAccess* engine, wxWindow* pParent) : ovxGenericGUI(engine, pParent)
{
    ovxScopeTrace scope(kSource, __LINE__, "SnGUI::SnGUI");
    // The module panels show their tweak button once the board can be shown.
    tweakModuleBoard::install();
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "this = 0x%08lx, m_pSnPlugin = 0x%08lx, pParent = 0x%08lx",
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)),
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(engine)),
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pParent)));
    // The handlers and the resource file are process-wide: loaded once, whatever number of editors
    // the process makes.
    m_bSkinLoaded = snd3LoadSkinResources();
    // Without its skin the editor still runs, with plain panels; the user is told once a process,
    // with the folder it was looked for in, and no panel repeats it.
    static bool told = false;
    if (!m_bSkinLoaded && !told)
    {
        // Set before the message goes out, so an editor constructed while it is still being shown
        // stays silent.
        told = true;
        // The data folder is given the skin beside the program when it lacks one: looked for there.
        const wxString inData = ovxJoinPath(g_installationDir, "skins");
        const wxString besideProgram = ovxJoinPath(g_programDir, "data/skins");
        // One folder is named when both paths are equal or the first is empty; otherwise the text
        // reads "first" nor in "second".
        const wxString where = inData == besideProgram || inData.empty()
                                   ? "\"" + besideProgram + "\""
                                   : "\"" + inData + "\" nor in \"" + besideProgram + "\"";
        postMessage(wxOK | wxICON_HAND, "No skin was found in " + where +
                                            ": the program runs without one. Please reinstall the program.");
    }

    m_pChainHeader = nullptr;
    // The destructor tests each slot against null, so the slots must hold null even if no panel is
    // ever put in them.
    for (ovxModulePanel*& slot : m_emptyPanels)
        slot = nullptr;
    m_iScrollOffset = 0;
    m_iContentHeight = 0;
    m_bFrozen = false;

    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Loading 'empty bitmaps'...");
    // Held by shared_ptr: releasing them here frees a picture only when no other holder is left.
    m_pEmptyAbove = std::make_shared<ovxBitmap>(g_installationPath + "/skins/empty_above.jpg", wxBITMAP_TYPE_ANY);
    m_pEmptyBelow = std::make_shared<ovxBitmap>(g_installationPath + "/skins/empty_below.jpg", wxBITMAP_TYPE_ANY);
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Loading 'empty bitmaps' done.");
}

SnGUI::~SnGUI()
{
    ovxScopeTrace scope(kSource, __LINE__, "SnGUI::~SnGUI");
    // A first pass takes the picture from every slot before the second destroys any, so no slot is
    // left drawing from a shared picture while its neighbours go.
    for (ovxModulePanel* slot : m_emptyPanels)
        if (slot)
            slot->setSharedSlotImage(nullptr);
    // The slots and the insert button go before the pictures they refer to.
    for (ovxModulePanel*& slot : m_emptyPanels)
        if (slot)
        {
            // Destroy deletes a child window and takes it off its parent's list, so the base
            // destructor does not delete it a second time. The pointer is cleared as it is stale
            // from here on.
            slot->Destroy();
            slot = nullptr;
        }
    m_pEmptyAbove.reset();
    m_pEmptyBelow.reset();
}

bool SnGUI::OnCreatePanel()
{
    ovxScopeTrace scope(kSource, __LINE__, "SnGUI::OnCreatePanel");
    const ovxEditorSize size = m_pSnPlugin->getEditorSize();
    // The native window comes into being here, and the scroll bar below needs it as its parent.
    Create(m_pParent, wxID_ANY, wxPoint(0, 0), wxSize(size.width, size.height), wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    Show(true);
    const int units = m_pSnPlugin->getModuleHeightUnits();
    m_pScrollBar = new wxScrollBar(this, wxID_ANY, wxPoint(OVX_RACK_WIDTH, 0), wxSize(-1, units * OVX_RACK_UNIT),
                                   wxSB_VERTICAL, wxDefaultValidator, "scrollBar");
    // Position 0, thumb 16, range 50, page 15: the thumb can travel to 50 - 16 = 34 at most.
    m_pScrollBar->SetScrollbar(0, 16, 50, 15, true);
    SetBackgroundColour(wxColour(0, 0, 0));
    // Called last, when both the window and its scroll bar exist.
    refreshModuleConfiguration(true);
    return true;
}

void SnGUI::OnRefreshGUI()
{
    ovxScopeTrace scope(kSource, __LINE__, "SnGUI::OnRefreshGUI");
    Refresh(true);
}

ovxModulePanel* SnGUI::createChainHeader(const wxPoint& position)
{
    return new chainHeaderPanel(this, nullptr, m_pSnPlugin, position);
}

bool SnGUI::OnFileDropped(const wxString& path)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "File is being droped into us: %s", static_cast<const char*>(path.utf8_str()));
    // GetExt gives the part after the last dot without the dot, so "Live.BANK" yields "BANK". A
    // file without an extension is reported as handled and changes nothing.
    const wxString extension = wxFileName(path).GetExt();
    if (extension.empty())
        return true;
    // Extensions in any letter case, as a module preset's are taken: a file from another computer
    // may come as "Live.BANK".
    if (extension.IsSameAs(m_pSnPlugin->getProgramTypeName(), false))
    {
        // Imported as the program import button does (the same questions and checks), then loaded.
        ovxOnePathChooser chooser(path);  // the import's file dialog answers with the dropped file
        // An index of -1 means that no program came in; the drop then ends without touching the
        // lists or the program now playing.
        const int index = m_pSnPlugin->importProgram(m_pSnPlugin->getProgramTypeName());
        if (index != -1)
        {
            // The cast gives null for a missing header as well as for one of another class, so the
            // import still completes without lists to refresh.
            if (auto* header = dynamic_cast<chainHeaderPanel*>(m_pChainHeader))
                header->refreshDropDowns();
            m_pSnPlugin->loadProgram(index);
        }
        return true;
    }
    if (extension.IsSameAs("bank", false))
    {
        // The chooser must be a named object: it lives to the end of this block and so covers the
        // import, where an unnamed temporary would be gone before importBank ran.
        ovxOnePathChooser chooser(path);  // the import's file dialog answers with the dropped file
        m_pSnPlugin->importBank();
        // Only the lists are renewed here; unlike the program branch, this one loads no program
        // itself.
        if (auto* header = dynamic_cast<chainHeaderPanel*>(m_pChainHeader))
            header->refreshDropDowns();
        return true;
    }
    // A module preset: the first module of its kind in the chain takes it.
    for (int index = 0; index < m_pSnPlugin->getModuleCount(); ++index)
    {
        // A module without a panel of this class is passed over. With two modules of the same
        // kind, the one with the lower index takes the file and the search ends.
        auto* panel = dynamic_cast<ovxModulePanel*>(m_pSnPlugin->getGUI(index, this));
        if (panel && panel->isOwnPresetFile(path))
            return panel->OnFileDroppedOnPanel(path);
    }
    // A file that no module claims is reported as handled too, and nothing changes.
    return true;
}

void SnGUI::OnSize(wxSizeEvent& event)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "SnGUI (re)sized: %d x % d", event.GetSize().GetWidth(),
          event.GetSize().GetHeight());
    // Skip passes the event on to the base class and the toolkit, whose own size handling would
    // otherwise not run.
    event.Skip();
}

void SnGUI::OnMove(wxMoveEvent& event)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "SnGUI moved: %d , % d. Size is %d x %d", event.GetPosition().x,
          event.GetPosition().y, GetSize().GetWidth(), GetSize().GetHeight());
    // As in OnSize, the handler only logs and must let the event travel on.
    event.Skip();
}

void SnGUI::OnScroll(wxScrollEvent&)
{
    // The offset is the negated thumb position, since the content moves up as the thumb moves
    // down: a thumb at 5 asks for an offset of -5.
    if (m_pScrollBar)
        scrollTo(-m_pScrollBar->GetThumbPosition(), true, true);
}
