/*
 * Lets the user edit five shared options and saves them when "Done" is pressed. Create builds the
 * controls, then setPlugin reads the file, copies the values into the members and shows them. The
 * handlers change the members or the controls and write nothing to disk. On "Done",
 * assimilateOptions reads the file again, merges it with the edits by means of the two snapshots
 * m_read and m_shown, writes the result and reads it back to check it.
 */
#include "snd3options.h"

#include "chooseModuleDialog.h"
#include "ovxToneStackNames.h"
#include "Sn_miscNativeAccess.h"

#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxSlider.h"
#include "ovxTrace.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace
{
constexpr const char* kSource = "SonderixGen3/snd3options";

enum
{
    ID_LOG_FILE = 10010,
    ID_DEFAULT_CABINET = 10007,
    ID_REAL_TIME = 10008,
    ID_MIX_DOWN = 10009,
    ID_DONE = 10134,
    ID_MODULE_HEIGHT = 10135,
    ID_AUTO_STRETCH = 10136,
    ID_AUTOMATION = 10141,
};

// Keys in the options file. Reading, writing and the check after writing all go through these
// constants, so a changed spelling would leave the values users have already saved unread.
const char* const kUnitHeight = "unit_height";
const char* const kEnableAutomation = "enable automation";
const char* const kAutoSelectCabs = "auto select cabs";
const char* const kQualityMode = "qualitymode";
const char* const kLogOnce = "log once";
}  // namespace

// The wx class information creates objects through the default constructor, so that constructor
// has to stay even if no code calls it directly.
wxIMPLEMENT_DYNAMIC_CLASS(Snd3options, wxDialog);

wxBEGIN_EVENT_TABLE(Snd3options, wxDialog)
    EVT_CLOSE(Snd3options::OnCloseWindow)
    EVT_CHECKBOX(ID_AUTO_STRETCH, Snd3options::OnAutoStretchHeight)
    EVT_CHECKBOX(ID_AUTOMATION, Snd3options::OnEnableAutomation)
    EVT_CHECKBOX(ID_LOG_FILE, Snd3options::OnCreateLogFile)
    EVT_CHECKBOX(ID_DEFAULT_CABINET, Snd3options::OnLoadDefaultCabinet)
    EVT_RADIOBUTTON(ID_REAL_TIME, Snd3options::OnRealTimeMode)
    EVT_RADIOBUTTON(ID_MIX_DOWN, Snd3options::OnMixDownMode)
    EVT_BUTTON(ID_DONE, Snd3options::OnDone)
    EVT_COMMAND_SCROLL(ID_MODULE_HEIGHT, Snd3options::OnModuleHeightScroll)
wxEND_EVENT_TABLE()

Snd3options::Snd3options()
{
    // Leaves an object without a window: Create has to follow before setPlugin or refreshControls,
    // which use the control pointers unchecked.
    Init();
}

Snd3options::Snd3options(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style)
{
    // Init comes before Create because it nulls the control pointers; the other way round it would
    // wipe those CreateControls had just stored.
    Init();
    Create(parent, id, caption, position, size, style);
}

// The control pointers are not deleted here: the controls are child windows, and wx destroys them
// together with the dialog.
Snd3options::~Snd3options() = default;

// Resets just the control pointers. The option values and the engine pointer get their starting
// values from the initialisers in the class.
void Snd3options::Init()
{
    m_pAutoStretch = nullptr;
    m_pModuleHeight = nullptr;
    m_pAutomation = nullptr;
    m_pLogFile = nullptr;
    m_pDefaultCabinet = nullptr;
    m_pRealTime = nullptr;
    m_pMixDown = nullptr;
}

bool Snd3options::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style)
{
    // Keeps command events of the dialog's controls from travelling on to the parent window. It is
    // set ahead of the base class's Create so that it holds from the window's first moment.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    CreateControls();
    // Fits the dialog to its contents and makes that the smallest size it can take, so the size
    // passed in does not decide the final one. Centring comes afterwards because it needs the
    // final size.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    CentreOnParent(wxBOTH);
    m_modal.set(this, ovxFindEditor(parent));
    return true;
}

// Builds the controls with placeholder values; the stored options appear only when refreshControls
// runs. Every control has the dialog as its parent, and the sizers only lay them out.
void Snd3options::CreateControls()
{
    auto t = [](const char* text) { return wxGetTranslation(text); };
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    top->Add(new wxStaticText(this, wxID_STATIC, t("Note: All options are shared among all instances."),
                              wxDefaultPosition, wxDefaultSize, 0, "staticText"),
             0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* outer = new wxFlexGridSizer(2, 2, 0, 0);
    top->Add(outer, 0, wxGROW | wxALL, 5);
    // With three arguments the first is the number of columns, and rows are added as needed; the
    // four-argument form above takes rows, then columns. The groups therefore fill from left to
    // right: height and automation first, then log file and amp creation below them.
    auto* cells = new wxFlexGridSizer(2, 0, 0);
    outer->Add(cells, 0, wxGROW, 5);

    // Makes a titled box and the sizer that lays out its contents. The box is created before the
    // controls it surrounds, the order wx asks for when both are children of the same window.
    auto group = [this](const char* label) {
        auto* box = new wxStaticBox(this, wxID_ANY, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize, 0,
                                    "groupBox");
        return new wxStaticBoxSizer(box, wxVERTICAL);
    };

    wxStaticBoxSizer* height = group("GUI height");
    cells->Add(height, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    m_pAutoStretch = new wxCheckBox(this, ID_AUTO_STRETCH, t("Auto stretch height"), wxDefaultPosition, wxDefaultSize,
                                    0, wxDefaultValidator, "check");
    m_pAutoStretch->SetValue(false);
    m_pAutoStretch->SetToolTip(
        t("If checked, the GUI will always expand in such a way that the most number of modules is visible on screen."));
    height->Add(m_pAutoStretch, 0, wxALL, 5);
    m_pModuleHeight = new ovxSlider(this, ID_MODULE_HEIGHT, wxDefaultPosition, wxSize(128, 16), wxNO_BORDER,
                                    wxDefaultValidator, "control");
    m_pModuleHeight->fLog = -1.0f;
    m_pModuleHeight->setType(1);
    m_pModuleHeight->setBitmapPath("skins");
    // The height the slider stands on when the file says auto stretch (0), since refreshControls
    // then leaves the slider alone. Unchecking the box in that case starts from 8 units, within
    // the range of 2 to 16 set below.
    m_pModuleHeight->setValue(8.0f);
    m_pModuleHeight->midiAware = false;
    m_pModuleHeight->setVertical(false);
    m_pModuleHeight->setLabel("Module height");
    m_pModuleHeight->setMax(16.0f);
    m_pModuleHeight->setMin(2.0f);
    m_pModuleHeight->setValuePrintf("%.0f");
    m_pModuleHeight->SetMinSize(wxSize(128, 16));
    height->Add(m_pModuleHeight, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* automation = group("Automation");
    cells->Add(automation, 0, wxGROW | wxALIGN_CENTER_VERTICAL, 5);
    m_pAutomation = new wxCheckBox(this, ID_AUTOMATION, t("Enable automation"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "check");
    m_pAutomation->SetValue(false);
    m_pAutomation->SetToolTip(t("If unchecked, disables automation for all plug-ins. Automatable parameters are always "
                                "exposed, but gestures are ignored if disabled."));
    automation->Add(m_pAutomation, 0, wxALL, 5);

    wxStaticBoxSizer* log = group("One-time log file");
    cells->Add(log, 0, wxGROW | wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    m_pLogFile = new wxCheckBox(this, ID_LOG_FILE, t("Create log file at next start up"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "check");
    m_pLogFile->SetValue(false);
    m_pLogFile->SetToolTip(t("This will create a log file the next time one instance of Sonderix is created (either in "
                             "a host, or standalone)."));
    log->Add(m_pLogFile, 0, wxALL, 5);

    wxStaticBoxSizer* amp = group("Amp creation");
    cells->Add(amp, 0, wxGROW | wxALIGN_CENTER_VERTICAL, 5);
    m_pDefaultCabinet = new wxCheckBox(this, ID_DEFAULT_CABINET, t("Load default cabinet"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "check");
    m_pDefaultCabinet->SetValue(false);
    amp->Add(m_pDefaultCabinet, 0, wxALL, 5);

    wxStaticBoxSizer* quality = group("Startup quality mode");
    top->Add(quality, 0, wxGROW | wxALL, 5);
    auto* radios = new wxBoxSizer(wxVERTICAL);
    quality->Add(radios, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    // wxRB_GROUP starts a group, and the next radio button joins it because it lacks the flag.
    // Another radio button added after these would join the same group unless it carried the flag
    // itself.
    m_pRealTime = new wxRadioButton(this, ID_REAL_TIME, t("Real-time (32 bit processing)"), wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "radioButton");
    m_pRealTime->SetValue(false);
    radios->Add(m_pRealTime, 0, wxALL, 5);
    m_pMixDown = new wxRadioButton(this, ID_MIX_DOWN, t("Mix down (64 bit processing, 4 x oversampling)"),
                                   wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "radioButton");
    m_pMixDown->SetValue(false);
    radios->Add(m_pMixDown, 0, wxALL, 5);
    quality->Add(new wxStaticText(this, wxID_STATIC,
                                  t("The mix down mode asks for more than 4 times\nthe CPU compared to the real-time mode."),
                                  wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE, "staticText"),
                 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 5);
    quality->Add(new wxStaticText(this, wxID_STATIC,
                                  t("Note: The \"Mix down mode\" forces 64 bit processing and\n4x oversampling. The "
                                    "oversampling eliminates aliasing noise,\nand the 64 bit processing enables crisp "
                                    "and clear processing."),
                                  wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE, "staticText"),
                 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* restart = new wxStaticText(this, wxID_STATIC, t("The changes will take place the\nnext time you restart the host."),
                                     wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE, "staticText");
    restart->SetForegroundColour(wxColour(90, 29, 30));
    quality->Add(restart, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* done = new wxButton(this, ID_DONE, t("Done"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "button");
    done->SetDefault();
    buttons->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// Call this after Create, since it fills the controls. With a null engine it stops before reading,
// and the controls keep the values CreateControls gave them.
void Snd3options::setPlugin(Sn_miscNativeAccess* engine)
{
    ovxScopeTrace scope(kSource, __LINE__, "Snd3options::setPlugin");
    trace(kSource, __LINE__, OVX_LOG_STATUS, "setPlugin");
    m_pEngine = engine;
    if (!m_pEngine)
        return;
    m_read = readValues();
    hold(m_read);
    refreshControls();
    m_shown = m_read;
    // Taken from the controls and not from the file, because assimilateOptions will take the
    // height from them again. Should the slider report a stored height differently, the comparison
    // there still sees it as untouched.
    m_shown.unitHeight = m_pAutoStretch->GetValue() ? 0 : m_pModuleHeight->getIntValue();
}

// Opens and closes the file within the call, so the dialog does not keep the shared file open
// while the user is thinking. The last argument of each read is the value for a missing key, and
// these agree with the defaults in Values. Needs a non-null engine; both callers check that first.
Snd3options::Values Snd3options::readValues()
{
    Values values;
    ovxTextFile* file = m_pEngine->openOptionsFile(false);
    values.unitHeight = m_pEngine->readIntOption(file, kUnitHeight, 0);
    // This option is stored as a number, and only 1 means on: a stored 0 or 2 reads as off.
    values.enableAutomation = m_pEngine->readIntOption(file, kEnableAutomation, 1) == 1;
    values.autoSelectCabs = m_pEngine->readBoolOption(file, kAutoSelectCabs, true);
    values.qualityMode = m_pEngine->readBoolOption(file, kQualityMode, false);
    values.logOnce = m_pEngine->readBoolOption(file, kLogOnce, false);
    m_pEngine->closeOptionsFile(file);
    return values;
}

// The braces fill Values in the order its fields are declared. Two fields of the same type swapped
// there would still compile and exchange their options, so change both places together.
Snd3options::Values Snd3options::heldValues() const
{
    return {m_iUnitHeight, m_bEnableAutomation, m_bAutoSelectCabs, m_bQualityMode, m_bLogOnce};
}

// The counterpart of heldValues: a new option has to be added to both, as well as to the reading,
// merging, writing and checking code.
void Snd3options::hold(const Values& values)
{
    m_iUnitHeight = values.unitHeight;
    m_bEnableAutomation = values.enableAutomation;
    m_bAutoSelectCabs = values.autoSelectCabs;
    m_bQualityMode = values.qualityMode;
    m_bLogOnce = values.logOnce;
}

// Makes the controls follow the members. It can be called from the handlers because SetValue on a
// wx check box or radio button sends no event, so no handler is entered again.
void Snd3options::refreshControls()
{
    ovxScopeTrace scope(kSource, __LINE__, "Snd3options::refreshControls");
    m_pAutoStretch->SetValue(m_iUnitHeight == 0);
    // A height of 0 means auto stretch and is no slider position. The slider is then only disabled
    // and keeps its place, which OnAutoStretchHeight reads when the box is unchecked.
    if (m_iUnitHeight != 0)
        m_pModuleHeight->setValue(static_cast<float>(m_iUnitHeight));
    m_pModuleHeight->Enable(m_iUnitHeight != 0);
    const bool allowed = isHostAutomationAllowed();
    m_pAutomation->Enable(allowed);
    if (!allowed)
        m_pAutomation->SetToolTip("Automation is disabled.");
    // Where automation is not allowed the box shows unchecked, but the member is left as it was.
    // "Done" therefore writes the stored setting back and does not turn it off for every instance.
    m_pAutomation->SetValue(m_bEnableAutomation && allowed);
    m_pDefaultCabinet->SetValue(m_bAutoSelectCabs);
    m_pRealTime->SetValue(!m_bQualityMode);
    m_pMixDown->SetValue(m_bQualityMode);
    m_pLogFile->SetValue(m_bLogOnce);
}

// Runs in four steps: take the height from the controls, merge with the file as it is now, write,
// and read back. The members hold the merged values afterwards, also when the check fails.
bool Snd3options::assimilateOptions()
{
    ovxScopeTrace scope(kSource, __LINE__, "Snd3options::assimilateOptions");
    if (!m_pEngine)
        return false;
    // The slider's handler does not store the height, so it is fetched here, with 0 again standing
    // for auto stretch.
    m_iUnitHeight = m_pAutoStretch->GetValue() ? 0 : m_pModuleHeight->getIntValue();

    // The file is shared: another instance may have saved its options while this dialog was open.
    // What the user changed here is written; what the user left alone keeps the other's change.
    const Values now = readValues();
    Values write = heldValues();
    // Takes the file's value only if the user left the option alone and the file changed since it
    // was read. With 8 shown and read and 10 now on disk, 10 is written; had the user moved the
    // slider to 12, 12 would be written. If the file still holds what was read, the dialog's value
    // stands.
    auto merge = [](auto& value, auto shown, auto read, auto onDisk) {
        if (value == shown && onDisk != read)
            value = onDisk;
    };
    merge(write.unitHeight, m_shown.unitHeight, m_read.unitHeight, now.unitHeight);
    merge(write.enableAutomation, m_shown.enableAutomation, m_read.enableAutomation, now.enableAutomation);
    merge(write.autoSelectCabs, m_shown.autoSelectCabs, m_read.autoSelectCabs, now.autoSelectCabs);
    merge(write.qualityMode, m_shown.qualityMode, m_read.qualityMode, now.qualityMode);
    merge(write.logOnce, m_shown.logOnce, m_read.logOnce, now.logOnce);
    // The merged values go back into the members first, since both the writing and the check below
    // work from the members.
    hold(write);

    // Opened for writing this time (true). It is closed before the check opens it again, so that
    // the check reads what reached the file.
    ovxTextFile* file = m_pEngine->openOptionsFile(true);
    m_pEngine->writeIntOption(file, kUnitHeight, m_iUnitHeight);
    m_pEngine->writeIntOption(file, kEnableAutomation, m_bEnableAutomation ? 1 : 0);
    m_pEngine->writeBoolOption(file, kAutoSelectCabs, m_bAutoSelectCabs);
    m_pEngine->writeBoolOption(file, kQualityMode, m_bQualityMode);
    m_pEngine->writeBoolOption(file, kLogOnce, m_bLogOnce);
    m_pEngine->closeOptionsFile(file);

    // Every value read back: a key that did not stick (a file that cannot be written, another
    // instance writing meanwhile) is reported, not counted as saved.
    ovxTextFile* check = m_pEngine->openOptionsFile(false);
    // The fallback values are chosen to fail the comparison: the opposite of the expected value
    // for the booleans, and -1 for automation, which is written as 0 or 1. A key missing from the
    // file thus counts as not saved and cannot pass by way of its default.
    const bool stuck = m_pEngine->readIntOption(check, kUnitHeight, -1) == m_iUnitHeight &&
                       m_pEngine->readIntOption(check, kEnableAutomation, -1) == (m_bEnableAutomation ? 1 : 0) &&
                       m_pEngine->readBoolOption(check, kAutoSelectCabs, !m_bAutoSelectCabs) == m_bAutoSelectCabs &&
                       m_pEngine->readBoolOption(check, kQualityMode, !m_bQualityMode) == m_bQualityMode &&
                       m_pEngine->readBoolOption(check, kLogOnce, !m_bLogOnce) == m_bLogOnce;
    m_pEngine->closeOptionsFile(check);

    if (!stuck)
    {
        ::ovxMessage(wxICON_HAND, "%s",
                     "Could not properly save the options.ini file!\nThis can indicate a file permission problem.\n"
                     "(Perhaps THIS is your actual problem?)\n\nPlease make sure the data folder can be written to.");
        return false;
    }
    // Shown only once the values are known to be in the file, and on every save with the box
    // checked, not just when it was newly checked.
    if (m_bLogOnce)
    {
        // The text contains the installation path, so it is passed as an argument to "%s" and not
        // as the format itself: a percent sign in a folder name would otherwise be taken for a
        // conversion.
        const wxString text = "The next time you start Sonderix, either by restarting your host, inserting Sonderix in "
                              "a track, or starting the standalone version, the following log file will be created:\n\n" +
                              g_installationPath + wxString(wxFILE_SEP_PATH) +
                              "Session.htm\n\nPlease email this log file to Velkor Support if you have been asked to "
                              "create it.";
        ::ovxMessage(wxICON_INFORMATION, "%s", static_cast<const char*>(text.utf8_str()));
    }
    return true;
}

void Snd3options::OnCloseWindow(wxCloseEvent& event)
{
    // Skip passes the event on to wxDialog, which does the closing. assimilateOptions is not
    // called on this way out, so the edits are dropped.
    event.Skip();
}

void Snd3options::OnAutoStretchHeight(wxCommandEvent&)
{
    // Checking the box stores 0 but does not move the slider, so unchecking brings the earlier
    // height back: 12 becomes 0 and then 12 again. The refresh enables or disables the slider to
    // match.
    m_iUnitHeight = m_pAutoStretch->GetValue() ? 0 : m_pModuleHeight->getIntValue();
    refreshControls();
}

void Snd3options::OnModuleHeightScroll(wxScrollEvent&)
{
    // The height is a whole number of units, the one it is read as (rounded down): the slider stands
    // on it as it moves, so the number it shows is the one "Done" writes. Nothing is written here.
    m_pModuleHeight->setValue(static_cast<float>(m_pModuleHeight->getIntValue()));
}

void Snd3options::OnEnableAutomation(wxCommandEvent&)
{
    m_bEnableAutomation = m_pAutomation->GetValue();
    refreshControls();
}

void Snd3options::OnCreateLogFile(wxCommandEvent&)
{
    m_bLogOnce = m_pLogFile->GetValue();
    refreshControls();
}

void Snd3options::OnLoadDefaultCabinet(wxCommandEvent&)
{
    m_bAutoSelectCabs = m_pDefaultCabinet->GetValue();
    refreshControls();
}

void Snd3options::OnRealTimeMode(wxCommandEvent&)
{
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Selecting real time mode");
    // One boolean stands for both radio buttons, and refreshControls sets the pair from it, so
    // they cannot disagree with the value that will be saved.
    m_bQualityMode = false;
    refreshControls();
}

void Snd3options::OnMixDownMode(wxCommandEvent&)
{
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Selecting mix down mode");
    m_bQualityMode = true;
    refreshControls();
}

void Snd3options::OnDone(wxCommandEvent&)
{
    assimilateOptions();
    // EndModal is valid only while the dialog runs under ShowModal, so it must not be opened with
    // Show. Any message from the saving step has been shown by then.
    EndModal(0);
}
