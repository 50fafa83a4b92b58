#include "autoParamMidiMap.h"

#include "chooseModuleDialog.h"
#include "Sn_miscNativeAccess.h"
#include "ovxModulePanel.h"
#include "ovxPlatformThreads.h"

#include "ovxTrace.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace
{
enum
{
    ID_LIST = 10001,
    ID_CANCEL = 10002,
    ID_CLEAR = 10003,
    ID_TIMER = 10004,
};
constexpr int kPollMs = 20;
constexpr const char* kSelectPrompt = "Please select parameter from list...";
constexpr const char* kWaitPrompt = "Waiting for MIDI event...";
constexpr const char* kNotDrivenPrompt = "This parameter cannot be mapped to a midi event.";
// The mapping column of a parameter no controller moves (a choice by number): listed, as the map
// keeps it with the program, but marked, whatever an older program assigned to it.
constexpr const char* kNotDrivenMark = "not by MIDI";
constexpr const char* kSource = "primitives/ovxAudioPlugin/editor/autoParamMidiMap";
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(autoParamMidiMap, wxDialog);

wxBEGIN_EVENT_TABLE(autoParamMidiMap, wxDialog)
    EVT_LIST_ITEM_SELECTED(ID_LIST, autoParamMidiMap::OnListItemSelected)
    EVT_BUTTON(ID_CLEAR, autoParamMidiMap::OnButtonClear)
    EVT_BUTTON(ID_CANCEL, autoParamMidiMap::OnButtonCancel)
    EVT_BUTTON(XRCID("APPLY_MIDI_MAP"), autoParamMidiMap::OnApplyMidiMap)
    EVT_TIMER(ID_TIMER, autoParamMidiMap::OnTimer)
wxEND_EVENT_TABLE()

autoParamMidiMap::autoParamMidiMap() : m_timer(this, ID_TIMER)
{
}

autoParamMidiMap::autoParamMidiMap(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                   const wxSize& size, long style)
    : m_timer(this, ID_TIMER)
{
    Create(parent, id, caption, position, size, style);
}

autoParamMidiMap::~autoParamMidiMap()
{
    m_timer.Stop();
}

bool autoParamMidiMap::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                              const wxSize& size, long style)
{
    m_pList = nullptr;
    m_pStatusText = nullptr;
    m_pClearButton = nullptr;
    m_pCancelButton = nullptr;
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    CreateControls();
    if (GetSizer())
    {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    CentreOnParent(wxBOTH);
    m_modal.set(this, ovxFindEditor(parent));
    return true;
}

void autoParamMidiMap::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    m_pList = new wxListCtrl(this, ID_LIST, wxDefaultPosition, wxSize(512, 300), wxLC_REPORT | wxLC_SINGLE_SEL,
                             wxDefaultValidator, "listCtrl");
    top->Add(m_pList, 0, wxGROW | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    m_pStatusText = new wxStaticText(this, wxID_STATIC, wxGetTranslation(kWaitPrompt), wxDefaultPosition,
                                     wxSize(200, -1), 0, "staticText");
    // At least 200 pixels wide, and as wide as the longer of its two prompts needs in the font the
    // desktop gives it: the row and the dialog widen rather than cut the prompt.
    int promptWidth = 200;
    for (const char* prompt : {kWaitPrompt, kSelectPrompt, kNotDrivenPrompt})
    {
        m_pStatusText->SetLabel(wxGetTranslation(prompt));
        m_pStatusText->InvalidateBestSize();
        promptWidth = std::max(promptWidth, m_pStatusText->GetBestSize().GetWidth());
    }
    m_pStatusText->SetMinSize(wxSize(promptWidth, -1));
    row->Add(m_pStatusText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pClearButton = new wxButton(this, ID_CLEAR, wxGetTranslation("Clear"), wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
    row->Add(m_pClearButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pCancelButton = new wxButton(this, ID_CANCEL, wxGetTranslation("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "button");
    row->Add(m_pCancelButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "button"),
             0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

wxString autoParamMidiMap::mappingText(int status, int data1)
{
    switch (status)
    {
    case -1:
        return wxString();
    case 144:
        return wxString::Format("Note On (%d)", data1);
    case 176:
        return wxString::Format("CC (%d)", data1);
    case 192:
        return wxString::Format("Program Change (%d)", data1);
    case 224:
        return wxString::Format("Pitch Bend (%d)", data1);
    default:
        return wxString::Format("Status=%d (ByteA=%d)", status, data1);
    }
}

wxString autoParamMidiMap::rowMappingText(int status, int data1, bool driven)
{
    const wxString text = mappingText(status, data1);
    if (driven)
        return text;
    const wxString mark = wxGetTranslation(kNotDrivenMark);
    return text.empty() ? mark : text + " (" + mark + ")";
}

bool autoParamMidiMap::isLearnable(int status, int, int data2)
{
    const int kind = status & 0xF0;
    // System messages (clock, active sensing...) would fire the mapping all the time; a key's
    // release is not a control the user means; a program change loads a program and never
    // reaches the map, so a mapping learned from it would never move its parameter.
    if (kind == 0xF0 || kind == 0x80 || kind == 0xC0)
        return false;
    if (kind == 0x90 && (data2 & 0x7F) == 0)
        return false;
    return kind >= 0x80;
}

void autoParamMidiMap::resetLearning()
{
    m_bLearning = false;
    if (m_pCancelButton)
        m_pCancelButton->Enable(false);
    if (m_pClearButton)
        m_pClearButton->Enable(false);
    m_iSelectedRow = -1;
    if (m_pStatusText)
        m_pStatusText->SetLabel(wxGetTranslation(kSelectPrompt));
}

void autoParamMidiMap::fillList(Sn_miscNativeAccess* engine, int modulePosition, int parameterId)
{
    m_iSelectedRow = -1;
    m_pEngine = engine;
    m_iTargetModule = modulePosition;
    m_iTargetParameter = parameterId;
    m_pTargetPanel = modulePosition >= 0 ? ovxFindModulePanel(GetParent()) : nullptr;
    m_pTargetCore = nullptr;
    if (m_pTargetPanel)
        m_pTargetCore = m_pTargetPanel->moduleCore();
    resetLearning();
    m_timer.Start(kPollMs);
    if (!m_pEngine)
        return;

    m_bModuleColumns = m_pEngine->isModuleChainEngine();
    if (m_pList)
    {
        m_pList->ClearAll();
        if (m_bModuleColumns)
        {
            m_pList->InsertColumn(0, wxGetTranslation("#"), wxLIST_FORMAT_LEFT, 32);
            m_pList->InsertColumn(1, wxGetTranslation("Module name"), wxLIST_FORMAT_LEFT, 120);
            m_pList->InsertColumn(2, wxGetTranslation("Parameter name"), wxLIST_FORMAT_LEFT, 200);
            m_pList->InsertColumn(3, wxGetTranslation("MIDI mapping"), wxLIST_FORMAT_LEFT, 120);
        }
        else
        {
            m_pList->InsertColumn(0, wxGetTranslation("Parameter name"), wxLIST_FORMAT_LEFT, 200);
            m_pList->InsertColumn(1, wxGetTranslation("MIDI mapping"), wxLIST_FORMAT_LEFT, 120);
        }
    }
    // The rows as one reading of the map, under the engine lock: a program change on another thread
    // rebuilds the map with the chain, and rows taken from before and after it would name entries
    // that never stood together.
    struct Row
    {
        int position, module, status, data1, parameter;
        wxString moduleName, parameterName;
        bool driven;
    };
    std::vector<Row> rows;
    {
        ovxCriticalSectionLocker lock(*m_pEngine->getEngineLock());
        const ovxParamMap* map = m_pEngine->getParamMap();
        for (size_t n = 0; map && n < map->size(); ++n)
        {
            const PARAM_MAP_ENTRY& entry = (*map)[n];
            // Every engine-level entry counts as module -1, whatever negative index it was stored with.
            const int entryModule = entry.iModuleIndex < 0 ? -1 : entry.iModuleIndex;
            if (m_iTargetModule != -1 && m_iTargetModule != entryModule)
                continue;
            if (m_iTargetParameter != -1 && m_iTargetParameter != entry.iParameterId)
                continue;
            const int position = static_cast<int>(n);
            Row row{position, -1, -1, -1, entry.iParameterId, wxString(), wxString(),
                    ovxControllerDrives(ovxBuiltInStockParameter(entry.iParameterId))};
            row.module = m_pEngine->getParamMapModuleIndex(position);
            row.moduleName = m_pEngine->getParamMapModuleName(position);
            if (m_pList)
            {
                m_pEngine->getParamMapAssignment(position, &row.status, &row.data1);
                row.parameterName = m_pEngine->getParamMapParameterName(position);
            }
            rows.push_back(row);
        }
    }
    m_rowEntries.clear();
    m_rowShown.clear();
    const bool listMode = !isSingleParameterMode();
    long row = 0;
    for (const Row& r : rows)
    {
        m_rowEntries.push_back(r.position);
        m_rowShown.push_back(RowEntry{r.module, r.parameter, r.moduleName, r.driven});
        if (!m_pList)
            continue;
        m_pList->InsertItem(row, " ");
        if (m_bModuleColumns)
        {
            m_pList->SetItem(row, 0, wxString::Format("%d", r.module));
            m_pList->SetItem(row, 1, r.moduleName);
            m_pList->SetItem(row, 2, r.parameterName);
            m_pList->SetItem(row, 3, rowMappingText(r.status, r.data1, r.driven));
        }
        else
        {
            m_pList->SetItem(row, 0, r.parameterName);
            m_pList->SetItem(row, 1, rowMappingText(r.status, r.data1, r.driven));
        }
        if (listMode)
            m_pList->SetItemBackgroundColour(row, (row % 2) ? wxColour(255, 255, 255) : wxColour(248, 248, 248));
        ++row;
    }

    if (!listMode)
    {
        for (wxWindow** window : {reinterpret_cast<wxWindow**>(&m_pList), reinterpret_cast<wxWindow**>(&m_pClearButton),
                                  reinterpret_cast<wxWindow**>(&m_pCancelButton)})
        {
            if (*window)
                (*window)->Destroy();
            *window = nullptr;
        }
        if (GetSizer())
        {
            GetSizer()->Fit(this);
            GetSizer()->SetSizeHints(this);
        }
        Layout();
        selectRow(0);
    }
}

void autoParamMidiMap::selectRow(int row)
{
    m_iSelectedRow = row;
    if (m_pCancelButton)
        m_pCancelButton->Enable(true);
    if (m_pClearButton)
        m_pClearButton->Enable(true);
    // A parameter no controller moves waits for no message: what it learned would never play. An
    // assignment an older program gave it can still be cleared.
    const bool driven = row < 0 || row >= static_cast<int>(m_rowShown.size()) || m_rowShown[row].driven;
    m_bLearning = driven;
    if (m_pStatusText)
        m_pStatusText->SetLabel(wxGetTranslation(driven ? kWaitPrompt : kNotDrivenPrompt));
}

void autoParamMidiMap::OnListItemSelected(wxListEvent& event)
{
    selectRow(static_cast<int>(event.GetIndex()));
}

bool autoParamMidiMap::receiveMidi(int status, int data1, int data2)
{
    if (!m_bLearning.load() || !isLearnable(status, data1, data2))
        return false;
    if (!m_bLearning.exchange(false))
        return false;
    m_iLearnedStatus = status & 0xF0;
    m_iLearnedData = data1 & 0xFF;
    m_bApplyPending = true;
    // The GUI thread writes the assignment: at once through the event queue when the message came
    // on it (the standalone host's MIDI poll), else at the dialog's next timer tick.
    if (wxThread::IsMain())
    {
        wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, XRCID("APPLY_MIDI_MAP"));
        GetEventHandler()->AddPendingEvent(event);
    }
    return true;
}

void autoParamMidiMap::OnTimer(wxTimerEvent&)
{
    if (m_bApplyPending.exchange(false))
        apply();
}

void autoParamMidiMap::OnApplyMidiMap(wxCommandEvent&)
{
    if (m_bApplyPending.exchange(false))
        apply();
}

void autoParamMidiMap::OnButtonClear(wxCommandEvent&)
{
    m_iLearnedStatus = -1;
    m_iLearnedData = -1;
    m_bLearning = false;
    apply();
}

void autoParamMidiMap::OnButtonCancel(wxCommandEvent&)
{
    resetLearning();
}

void autoParamMidiMap::apply()
{
    if (!m_pEngine)
        return;
    const int status = m_iLearnedStatus.load();
    const int data1 = m_iLearnedData.load();
    int moduleIndex = m_iTargetModule;
    int parameter = m_iTargetParameter;
    bool rowGone = false;
    {
        // The selected row's entry and its assignment in one hold of the engine lock: a program
        // change between them would put the assignment on another program's entry.
        ovxCriticalSectionLocker lock(*m_pEngine->getEngineLock());
        if (!isSingleParameterMode())
        {
            const ovxParamMap* map = m_pEngine->getParamMap();
            const int row = m_iSelectedRow;
            const int position = row >= 0 && row < static_cast<int>(m_rowEntries.size()) ? m_rowEntries[row] : -1;
            rowGone = !map || position < 0 || position >= static_cast<int>(map->size());
            if (!rowGone)
            {
                const PARAM_MAP_ENTRY& entry = (*map)[static_cast<size_t>(position)];
                const RowEntry& shown = m_rowShown[static_cast<size_t>(row)];
                // The map of another program holds something else at this place: the parameter
                // the user picked is not there to take the message.
                rowGone = entry.iModuleIndex != shown.module || entry.iParameterId != shown.parameter ||
                          m_pEngine->getParamMapModuleName(position) != shown.moduleName;
                moduleIndex = entry.iModuleIndex;
                parameter = entry.iParameterId;
                if (rowGone)
                    trace(kSource, __LINE__, OVX_LOG_STATUS,
                          "The map changed under the list (another program): nothing learned.");
            }
        }
        if (!rowGone && m_pTargetPanel)
        {
            // A module leaves its panel under the engine lock: while we hold it and the panel still
            // shows the module, its place in the chain is where the assignment goes.
            moduleIndex = m_pTargetCore && m_pTargetPanel->moduleCore() == m_pTargetCore
                              ? m_pEngine->getModuleIndex(m_pTargetCore)
                              : -1;
            if (moduleIndex >= 0)
                m_pEngine->setParamMapEntry(moduleIndex, parameter, status, data1);
            else
                trace(kSource, __LINE__, OVX_LOG_STATUS, "The learning control's module left the chain: nothing learned.");
        }
        else if (!rowGone)
            m_pEngine->setParamMapEntry(moduleIndex, parameter, status, data1);
    }
    if (rowGone)
    {
        // The list shows the map as it is now, so the user picks again from what is there.
        if (!isSingleParameterMode())
            fillList(m_pEngine, m_iTargetModule, m_iTargetParameter);
        resetLearning();
        return;
    }
    if (isSingleParameterMode())
    {
        if (IsModal())
            EndModal(1);
        return;
    }
    if (m_pList && m_iSelectedRow >= 0 && m_iSelectedRow < m_pList->GetItemCount() &&
        m_iSelectedRow < static_cast<int>(m_rowShown.size()))
        m_pList->SetItem(m_iSelectedRow, m_bModuleColumns ? 3 : 1,
                         rowMappingText(status, data1, m_rowShown[static_cast<size_t>(m_iSelectedRow)].driven));
    resetLearning();
}

void ovxInstallMidiMapDialog()
{
    ovxSetMidiMapDialogFactory([](wxWindow* parent) -> ovxMidiMapDialogAccess* {
        return new autoParamMidiMap(parent, 10000, wxGetTranslation("MIDI map"), wxDefaultPosition, wxSize(512, 300),
                                    wxDEFAULT_DIALOG_STYLE);
    });
}
