#include "chainHeaderPanel.h"

#include "snd3options.h"
#include "ovxGenericGUI.h"
#include "ovxUserGuide.h"
#include "Sn_miscNativeAccess.h"

#include "ovxControl.h"
#include "ovxDropDown.h"
#include "ovxPlatformThreads.h"
#include "ovxPresetManager.h"
#include "ovxPushButton.h"
#include "ovxTrace.h"

#include <wx/intl.h>

#include <algorithm>
#include <atomic>

namespace
{
constexpr const char* kSource = "SonderixGen3/chainHeaderPanel";
std::atomic<bool> g_deviceButtonsShown{false};

// A save that failed leaves the stored names, and the refilled list shows them again: the name the
// user typed stays on its item, unsaved, so that it is not lost and the next save stores it.
void keepTypedName(ovxDropDown* list, int id, const wxString& typed)
{
    if (list && !typed.empty() && list->getSelection() != -1 && list->getSelectedId() == id
        && list->getSelectedLabel() != typed)
        list->setSelectedLabel(typed);
}

// The bank a save goes to: the chosen one, or -1 when the list has none (no bank at all yet),
// which has the engine make the first bank of the user's; never bank 0, which is a factory bank.
int chosenBankId(const ovxDropDown& banks)
{
    return banks.getSelection() == -1 ? -1 : banks.getSelectedId();
}
}  // namespace

wxBEGIN_EVENT_TABLE(chainHeaderPanel, ovxModulePanel)
    EVT_TIMER(OVX_HEADER_TIMER_ID, chainHeaderPanel::OnTimerLevels)
    EVT_COMMAND_SCROLL(XRCID("IDS_INPUT_LEVEL"), chainHeaderPanel::OnScrollInputLevel)
    EVT_COMMAND_SCROLL(XRCID("IDS_OUTPUT_LEVEL"), chainHeaderPanel::OnScrollOutputLevel)
    EVT_BUTTON(XRCID("IDS_NORMALIZE_INPUT"), chainHeaderPanel::OnButtonNormalizeInput)
    EVT_BUTTON(XRCID("IDS_NORMALIZE_OUTPUT"), chainHeaderPanel::OnButtonNormalizeOutput)
    EVT_BUTTON(XRCID("IDS_SAVE_PROGRAM"), chainHeaderPanel::OnButtonSaveProgram)
    EVT_BUTTON(XRCID("IDS_NEW_PROGRAM"), chainHeaderPanel::OnButtonNewProgram)
    EVT_BUTTON(XRCID("IDS_EXPORT_PROGRAM"), chainHeaderPanel::OnButtonExportProgram)
    EVT_BUTTON(XRCID("IDS_IMPORT_PROGRAM"), chainHeaderPanel::OnButtonImportProgram)
    EVT_BUTTON(XRCID("IDS_DELETE_PROGRAM"), chainHeaderPanel::OnButtonDeleteProgram)
    EVT_BUTTON(XRCID("IDS_CLEAR_PRESET"), chainHeaderPanel::OnButtonClearPreset)
    EVT_BUTTON(XRCID("IDS_HELP_FILE"), chainHeaderPanel::OnButtonHelpFile)
    EVT_BUTTON(XRCID("IDS_ABOUT"), chainHeaderPanel::OnButtonAbout)
    EVT_BUTTON(XRCID("IDS_OPTIONS"), chainHeaderPanel::OnButtonOptions)
    EVT_BUTTON(XRCID("IDS_SAVE_BANK"), chainHeaderPanel::OnButtonSaveBank)
    EVT_BUTTON(XRCID("IDS_DELETE_BANK"), chainHeaderPanel::OnButtonDeleteBank)
    EVT_BUTTON(XRCID("IDS_NEW_BANK"), chainHeaderPanel::OnButtonNewBank)
    EVT_BUTTON(XRCID("IDS_EXPORT_BANK"), chainHeaderPanel::OnButtonExportBank)
    EVT_BUTTON(XRCID("IDS_IMPORT_BANK"), chainHeaderPanel::OnButtonImportBank)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_PROGRAMS"), chainHeaderPanel::OnSelectProgram)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_BANKS"), chainHeaderPanel::OnSelectBank)
    EVT_TEXT(XRCID("IDS_DROPDOWN_PROGRAMS"), chainHeaderPanel::OnTextProgramName)
    EVT_TEXT(XRCID("IDS_DROPDOWN_BANKS"), chainHeaderPanel::OnTextBankName)
wxEND_EVENT_TABLE()

void chainHeaderPanel::setDeviceButtonsShown(bool shown)
{
    g_deviceButtonsShown = shown;
}

chainHeaderPanel::chainHeaderPanel(wxWindow* parentEditor, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                   const wxPoint& position)
    : ovxModulePanel(parentEditor, core, engine, position)
{
    m_pTimer = nullptr;
    m_iInputCountdown = -1;
    m_iOutputCountdown = -1;
}

chainHeaderPanel::~chainHeaderPanel()
{
    delete m_pTimer;
    m_pTimer = nullptr;
}

bool chainHeaderPanel::OnCreatePanelAndControls()
{
    const bool loaded = loadXrcPanel("IDS_CHAINHEADERPANEL");
    m_pInputLevel = findControl<ovxControl>("IDS_INPUT_LEVEL");
    m_pOutputLevel = findControl<ovxControl>("IDS_OUTPUT_LEVEL");
    m_pNormalizeInput = findControl<ovxPushButton>("IDS_NORMALIZE_INPUT");
    m_pNormalizeOutput = findControl<ovxPushButton>("IDS_NORMALIZE_OUTPUT");
    m_pPrograms = findControl<ovxDropDown>("IDS_DROPDOWN_PROGRAMS");
    m_pBanks = findControl<ovxDropDown>("IDS_DROPDOWN_BANKS");
    m_pInputMeter = findControl<ovxControl>("IDS_PROGRESS_INPUT");
    m_pOutputMeter = findControl<ovxControl>("IDS_PROGRESS_OUTPUT");
    m_pLimiterLamp = findControl<ovxControl>("IDS_LIMIT_LAMP");
    m_pDacMeter = findControl<ovxControl>("IDS_PROGRESS_DAC");

    auto destroy = [this](const char* name) {
        if (wxWindow* window = FindWindow(XRCID(name)))
            window->Destroy();
    };
    if (!m_pSnPlugin->isBankEditingEnabled())
    {
        for (const char* name : {"IDS_IMPORT_BANK", "IDS_EXPORT_BANK", "IDS_DELETE_BANK", "IDS_NEW_BANK", "IDS_SAVE_BANK"})
            destroy(name);
        if (m_pBanks)
            m_pBanks->Destroy();
        m_pBanks = nullptr;
    }
    // The device dialogs are the standalone host's; in a plug-in the host has its own.
    if (!g_deviceButtonsShown)
        for (const char* name : {"IDS_AUDIO_DEVICES", "IDS_MIDI_DEVICES"})
            destroy(name);

    // What each key does, shown beside the pointer.
    const struct
    {
        const char* name;
        const char* tip;
    } tips[] = {
        {"IDS_NORMALIZE_INPUT", "Set the input level automatically: play for a few seconds."},
        {"IDS_NORMALIZE_OUTPUT", "Set the output level automatically: play for a few seconds."},
        {"IDS_SAVE_PROGRAM", "Save the chain as the selected program."},
        {"IDS_NEW_PROGRAM", "Save the chain as a new program of this bank."},
        {"IDS_DELETE_PROGRAM", "Delete the selected program from the bank."},
        {"IDS_CLEAR_PRESET", "Empty the chain."},
        {"IDS_EXPORT_PROGRAM", "Export the selected program to a file."},
        {"IDS_IMPORT_PROGRAM", "Import a program file into this bank."},
        {"IDS_SAVE_BANK", "Save the chain and the bank's name."},
        {"IDS_NEW_BANK", "Make a new bank."},
        {"IDS_DELETE_BANK", "Delete the bank from disk."},
        {"IDS_EXPORT_BANK", "Export the bank to a file (with Shift: every program to a file of its own)."},
        {"IDS_IMPORT_BANK", "Import a bank file."},
        {"IDS_HELP_FILE", "Open the user guide."},
        {"IDS_ABOUT", "About this program."},
        {"IDS_AUDIO_DEVICES", "Audio devices."},
        {"IDS_MIDI_DEVICES", "MIDI devices."},
    };
    for (const auto& t : tips)
        if (auto* control = findControl<ovxControl>(t.name))
            control->setToolTip(t.tip, false);

    if (auto* options = findControl<ovxControl>("IDS_OPTIONS"))
    {
        if (m_pSnPlugin->isOversampling())
        {
            options->setType(96);
            options->setToolTip(
                "Program options.\n\nCurrent processing engine: Mix down quality\n(CPU usage may be too great for Live usage.)",
                false);
        }
        else
        {
            options->setType(88);
            options->setToolTip("Program options.\n\nCurrent processing engine: Real-time", false);
        }
    }
    if (!m_pSnPlugin->getOutputLimiter() && m_pLimiterLamp)
    {
        m_pLimiterLamp->Destroy();
        m_pLimiterLamp = nullptr;
    }
    refreshDropDowns();
    Layout();
    m_pTimer = new wxTimer(this, OVX_HEADER_TIMER_ID);
    m_pTimer->Start(OVX_HEADER_TIMER_MS, wxTIMER_CONTINUOUS);
    SetFocus();
    return loaded;
}

void chainHeaderPanel::OnReflectPresetOnGUI()
{
    float value = 0.0f;
    if (m_pInputLevel && m_pSnPlugin->getFloat(OVX_PARAM_ENGINE_INPUT_LEVEL, &value))
        m_pInputLevel->setValue(value);
    if (m_pOutputLevel && m_pSnPlugin->getFloat(OVX_PARAM_ENGINE_OUTPUT_LEVEL, &value))
        m_pOutputLevel->setValue(value);
}

// ---- meters and normalising ----------------------------------------------------------------------------

void chainHeaderPanel::switchNormalizeOff(bool input)
{
    // The button pops out without a simulated click (no focus taken, no capture ended, no edit
    // gesture for the host); normalising stops at once.
    ovxPushButton* button = input ? m_pNormalizeInput : m_pNormalizeOutput;
    if (button)
        button->setValue(false, false);
    (input ? m_iInputCountdown : m_iOutputCountdown) = -1;
    if (input)
        m_pSnPlugin->setNormalizeInput(false);
    else
        m_pSnPlugin->setNormalizeOutput(false);
}

void chainHeaderPanel::countDown(int& countdown, bool input)
{
    if (countdown == 0)
        switchNormalizeOff(input);
    countdown = std::max(countdown - 1, -1);
}

void chainHeaderPanel::OnTimerLevels(wxTimerEvent&)
{
    if (m_pInputMeter)
        m_pInputMeter->setValue(m_pSnPlugin->getInputGainLevel());
    if (m_pOutputMeter)
        m_pOutputMeter->setValue(m_pSnPlugin->getOutputLevel());
    if (m_pDacMeter)
        m_pDacMeter->setValue(m_pSnPlugin->getInputLevel());
    if (m_pLimiterLamp)
        m_pLimiterLamp->setValue(m_pSnPlugin->getLimiterActivity());
    countDown(m_iInputCountdown, true);
    countDown(m_iOutputCountdown, false);
    // Another editor of the process (a second plug-in instance) changed a bank: the lists show the
    // files again, and a save here no longer writes back the names they showed before. Not while one
    // of them is in the user's hands.
    ovxPresetManager* manager = m_pSnPlugin->getPresetManager();
    const bool inUse = (m_pPrograms && m_pPrograms->isBeingUsed()) || (m_pBanks && m_pBanks->isBeingUsed());
    if (manager && manager->getCacheGeneration() != m_uListGeneration && !inUse)
        refreshDropDowns();
}

void chainHeaderPanel::setLevel(ovxControl* knob, int id, ovxPushButton* normalize, bool input)
{
    m_iLastTouchedParameter = id;
    if (!knob)
        return;
    m_pSnPlugin->setFloat(id, controlValue(knob));
    if (normalize && normalize->isOn())
        switchNormalizeOff(input);
}

void chainHeaderPanel::OnScrollInputLevel(wxScrollEvent&)
{
    setLevel(m_pInputLevel, OVX_PARAM_ENGINE_INPUT_LEVEL, m_pNormalizeInput, true);
}

void chainHeaderPanel::OnScrollOutputLevel(wxScrollEvent&)
{
    setLevel(m_pOutputLevel, OVX_PARAM_ENGINE_OUTPUT_LEVEL, m_pNormalizeOutput, false);
}

void chainHeaderPanel::OnButtonNormalizeInput(wxCommandEvent&)
{
    const bool pressed = m_pNormalizeInput && m_pNormalizeInput->isOn();
    if (pressed)
    {
        m_pSnPlugin->resetInputNormalizer();
        m_iInputCountdown = OVX_NORMALIZE_TICKS;
    }
    else
        m_iInputCountdown = -1;
    m_pSnPlugin->setNormalizeInput(pressed);
}

void chainHeaderPanel::OnButtonNormalizeOutput(wxCommandEvent&)
{
    const bool pressed = m_pNormalizeOutput && m_pNormalizeOutput->isOn();
    if (pressed)
    {
        m_pSnPlugin->resetOutputNormalizer();
        m_iOutputCountdown = OVX_NORMALIZE_TICKS;
    }
    else
        m_iOutputCountdown = -1;
    m_pSnPlugin->setNormalizeOutput(pressed);
}

// ---- programs and banks ---------------------------------------------------------------------------------

void chainHeaderPanel::refreshDropDowns()
{
    ovxPresetManager* manager = m_pSnPlugin->getPresetManager();
    if (manager)
        m_uListGeneration = manager->getCacheGeneration();
    if (m_pPrograms)
    {
        m_pPrograms->clearItems();
        if (manager)
            for (const CACHED_NAME& preset : manager->getCachedPresetNames(m_pSnPlugin->getCurrentBankID()))
                m_pPrograms->addItem(preset.name, preset.id, false);
    }
    if (m_pBanks)
    {
        m_pBanks->clearItems();
        if (manager)
            for (const CACHED_NAME& bank : manager->getCachedBankNames())
                m_pBanks->addItem(bank.name, bank.id, false);
    }
    if (m_pPrograms)
        m_pPrograms->selectById(m_pSnPlugin->getCurrentProgramIndex());
    if (m_pBanks)
        m_pBanks->selectById(m_pSnPlugin->getCurrentBankID());
}

void chainHeaderPanel::OnButtonSaveProgram(wxCommandEvent& event)
{
    if (!m_pBanks || !m_pPrograms)
        return;
    if (m_pPrograms->getSelection() == -1)
    {
        OnButtonNewProgram(event);
        return;
    }
    saveSelectedProgram();
}

void chainHeaderPanel::saveSelectedProgram()
{
    const wxString bankName = m_pBanks->getSelectedLabel();
    const int bankId = chosenBankId(*m_pBanks);
    const wxString programName = m_pPrograms->getSelectedLabel();
    const int programId = m_pPrograms->getSelectedId();
    const int stored = m_pSnPlugin->saveProgramToBank(bankName, bankId, programName, programId);
    refreshDropDowns();
    if (stored < 0)
    {
        keepTypedName(m_pBanks, bankId, bankName);
        keepTypedName(m_pPrograms, programId, programName);
    }
}

void chainHeaderPanel::OnButtonNewProgram(wxCommandEvent&)
{
    if (!m_pBanks || !m_pPrograms)
        return;
    const int bankBefore = m_pSnPlugin->getCurrentBankID();
    const int index =
        m_pSnPlugin->saveProgramToBank(m_pBanks->getSelectedLabel(), chosenBankId(*m_pBanks), "New program", -1);
    refreshDropDowns();
    if (index < 0)
        return;
    m_pPrograms->selectById(index);
    if (m_pSnPlugin->getCurrentBankID() == bankBefore)
    {
        m_pPrograms->editText();
        return;
    }
    // The save made the first bank and the engine's change to it refills the lists once more,
    // later: the name editor opens after that refill, so the name typed is not undone by it.
    editAfterRefill(&chainHeaderPanel::m_pPrograms, m_pSnPlugin->getCurrentBankID(), index);
}

void chainHeaderPanel::editAfterRefill(ovxDropDown* chainHeaderPanel::*list, int bankId, int itemId)
{
    // A host's program change into another bank (on its own thread, or a controller's) may come
    // first: the item's number then names another bank's program, or the bank list shows the host's
    // bank, and the name typed would rename that. No editor opens then.
    CallAfter([this, list, bankId, itemId]() {
        ovxDropDown* dropDown = this->*list;
        if (dropDown && m_pSnPlugin->getCurrentBankID() == bankId && dropDown->selectById(itemId))
            dropDown->editText();
    });
}

void chainHeaderPanel::OnButtonExportProgram(wxCommandEvent&)
{
    m_pSnPlugin->exportProgram(m_pSnPlugin->getProgramTypeName());
}

void chainHeaderPanel::OnButtonImportProgram(wxCommandEvent&)
{
    const int index = m_pSnPlugin->importProgram(m_pSnPlugin->getProgramTypeName());
    if (index == -1)
        return;
    refreshDropDowns();
    m_pSnPlugin->loadProgram(index);
}

void chainHeaderPanel::OnButtonDeleteProgram(wxCommandEvent&)
{
    m_pSnPlugin->clearProgram(false);
    refreshDropDowns();
}

void chainHeaderPanel::OnButtonClearPreset(wxCommandEvent&)
{
    m_pSnPlugin->clearProgram(true);
    refreshDropDowns();
}

void chainHeaderPanel::OnButtonSaveBank(wxCommandEvent&)
{
    if (!m_pBanks || !m_pPrograms)
        return;
    // Without a selected program (a new bank has none) only the bank's name is stored: program 0
    // of the bank is never written under an empty name.
    if (m_pPrograms->getSelection() == -1)
    {
        ovxPresetManager* manager = m_pSnPlugin->getPresetManager();
        if (!manager || m_pBanks->getSelection() == -1)
        {
            refreshDropDowns();
            return;
        }
        const wxString bankName = m_pBanks->getSelectedLabel();
        const int bankId = m_pBanks->getSelectedId();
        const bool renamed = manager->renameBank(bankId, bankName);
        refreshDropDowns();
        if (!renamed)
            keepTypedName(m_pBanks, bankId, bankName);
        return;
    }
    saveSelectedProgram();
}

void chainHeaderPanel::OnButtonNewBank(wxCommandEvent&)
{
    const int bankId = m_pSnPlugin->newBank();
    refreshDropDowns();
    // No bank was made (the disk refused it, or every id is taken): the bank that is current stays
    // so, and a name editor over it would rename it, or store the chain over its program.
    if (bankId < 0)
        return;
    // The engine's change of bank refills the lists once more, later: the name editor opens after
    // that refill, so the name typed is not undone by it, nor left on an item it took away.
    if (m_pBanks)
        editAfterRefill(&chainHeaderPanel::m_pBanks, bankId, bankId);
}

void chainHeaderPanel::OnButtonDeleteBank(wxCommandEvent&)
{
    ovxGenericGUI* gui = getGenericGUI();
    const int answer =
        gui ? gui->ovxMessage(wxYES | wxNO, "Do you wish the delete the current bank from disk?\nThis cannot be undone!")
            : 0;
    if (answer != wxYES)
        return;
    m_pSnPlugin->deleteCurrentBank();
    refreshDropDowns();
}

void chainHeaderPanel::OnButtonExportBank(wxCommandEvent&)
{
    // Shift held at the click writes every program of the bank to a file of its own. The engine
    // reads the cached key state, which nothing else brings up to date while the program runs (in
    // a plug-in host never): it is taken here as the knobs read Shift, and put back afterwards.
    const bool before = ovxIsShiftKeyDown();
    ovxSetShiftKeyDown(ovxControl::isKeyDown(WXK_SHIFT));
    m_pSnPlugin->exportBank();
    ovxSetShiftKeyDown(before);
}

void chainHeaderPanel::OnButtonImportBank(wxCommandEvent&)
{
    m_pSnPlugin->importBank();
    refreshDropDowns();
}

void chainHeaderPanel::OnSelectProgram(wxCommandEvent&)
{
    // A program that cannot be loaded (a damaged record) leaves the one that plays current: the
    // list shows that one again, so that saving or deleting acts on the program that plays.
    if (m_pPrograms && m_pPrograms->getSelection() != -1 && !m_pSnPlugin->loadProgram(m_pPrograms->getSelectedId()))
        refreshDropDowns();
}

void chainHeaderPanel::OnSelectBank(wxCommandEvent&)
{
    if (m_pBanks && m_pBanks->getSelection() != -1)
        m_pSnPlugin->selectBank(m_pBanks->getSelectedId());
}

void chainHeaderPanel::OnTextProgramName(wxCommandEvent& event)
{
    OnButtonSaveProgram(event);
}

void chainHeaderPanel::OnTextBankName(wxCommandEvent& event)
{
    OnButtonSaveBank(event);
}

// ---- help, about, options ------------------------------------------------------------------------------------

void chainHeaderPanel::OnButtonHelpFile(wxCommandEvent&)
{
    ovxOpenUserGuide(m_pSnPlugin, "chain header");
}

void chainHeaderPanel::OnButtonAbout(wxCommandEvent&)
{
    m_pSnPlugin->OnOpenAbout(this);
}

void chainHeaderPanel::OnButtonOptions(wxCommandEvent&)
{
    ovxScopeTrace scope(kSource, __LINE__, "chainHeaderPanel::OnButtonOptions");
    {
        Snd3options dialog(this, 10133, wxGetTranslation("Options..."), wxDefaultPosition, wxSize(400, 300),
                           wxDEFAULT_DIALOG_STYLE);
        dialog.setPlugin(m_pSnPlugin);
        dialog.ShowModal();
    }
    m_pSnPlugin->loadSettings();
}
