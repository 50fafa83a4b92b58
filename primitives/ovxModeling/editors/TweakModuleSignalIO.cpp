#include "TweakModuleSignalIO.h"

#include "ovxSlider.h"
#include "ovxStaticBitmap.h"
#include "ovxcSignalIO.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace
{
const char* const kTypeNames[] = {"Eq", "Low shelf", "High shelf", "Low pass", "High pass", "Notch", "Band pass"};
constexpr int kListedTypes = 7;  // list position p is type p + 1
}  // namespace

const TweakModuleSignalIO::BandIds TweakModuleSignalIO::kBandIds[kBands] = {
    {10034, 10025, 10000, 10128, 10001}, {10003, 10004, 10006, 10005, 10007}, {10008, 10009, 10011, 10010, 10012},
    {10016, 10017, 10019, 10018, 10020}, {10021, 10022, 10024, 10023, 10026}, {10028, 10029, 10031, 10030, 10032},
};

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleSignalIO, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleSignalIO, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleSignalIO::OnCloseWindow)
    EVT_BUTTON(TweakModuleSignalIO::kDoneId, TweakModuleSignalIO::OnDone)
wxEND_EVENT_TABLE()

TweakModuleSignalIO::TweakModuleSignalIO() = default;

TweakModuleSignalIO::TweakModuleSignalIO(wxWindow* parent, wxWindowID id, const wxString& caption,
                                         const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleSignalIO::~TweakModuleSignalIO() = default;

bool TweakModuleSignalIO::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                 const wxSize& size, long style)
{
    levelSlider = nullptr;
    for (Band& b : bands)
        b = Band();
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleSignalIO::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto picture = [this](int id, const char* file) {
        auto* bitmap = new ovxStaticBitmap(this, id, wxDefaultPosition, wxDefaultSize, wxNO_BORDER,
                                           wxDefaultValidator, "control");
        bitmap->setHslModifiers("");
        bitmap->setBitmapFile(file);
        return bitmap;
    };
    wxArrayString types;
    for (const char* name : kTypeNames)
        types.Add(wxGetTranslation(name));
    auto addBand = [&](wxSizer* box, int n) {
        const BandIds& ids = kBandIds[n];
        Band& b = bands[n];
        auto* group = new wxBoxSizer(wxVERTICAL);
        box->Add(group, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        b.enableCheck = new wxCheckBox(this, ids.enable, wxGetTranslation("Enable"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "check");
        b.enableCheck->SetValue(false);
        group->Add(b.enableCheck, 0, wxALL, 5);
        b.typeChoice = new wxChoice(this, ids.type, wxDefaultPosition, wxSize(200, -1), types, 0,
                                    wxDefaultValidator, "choice");
        group->Add(b.typeChoice, 0, wxALL, 5);
        b.gainSlider = ovxMakeTweakSlider(this, wxSize(200, 24),
                                          {ids.gain, "Band gain", -32.0f, 32.0f, "%.02f dB", -1.0f, nullptr, 0, 0.0f});
        b.frequencySlider = ovxMakeTweakSlider(this, wxSize(200, 16),
                                               {ids.frequency, "Frequency", 20.0f, 20000.0f, "%.02f Hz", 5.0f});
        b.qSlider = ovxMakeTweakSlider(this, wxSize(200, 16),
                                       {ids.q, "Q (bandwidth)", 0.1f, 10.0f, "%.02f", 4.0f, nullptr, 1, 0.7f});
        for (ovxSlider* s : {b.gainSlider, b.frequencySlider, b.qSlider})
            group->Add(s, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 5);
        Bind(wxEVT_CHECKBOX, &TweakModuleSignalIO::OnEnableClicked, this, ids.enable);
        Bind(wxEVT_CHOICE, &TweakModuleSignalIO::OnTypeSelected, this, ids.type);
    };

    auto* inputColumn = new wxBoxSizer(wxVERTICAL);
    row->Add(inputColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* inputBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, wxGetTranslation("Input shaping"), wxDefaultPosition, wxDefaultSize, 0,
                        "groupBox"),
        wxVERTICAL);
    inputColumn->Add(inputBox, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* header = new wxBoxSizer(wxHORIZONTAL);
    inputBox->Add(header, 0, wxGROW, 0);
    header->Add(picture(10037, "skins/tweak_input.png"), 0, wxALIGN_BOTTOM, 0);
    levelSlider = ovxMakeTweakSlider(this, wxSize(200, 16),
                                     {kLevelId, "Nominal input level", 0.01f, 10.0f, "%.03f Volt", 7.0f, nullptr, 1,
                                      0.0f});
    header->Add(levelSlider, 0, wxALIGN_BOTTOM | wxLEFT | wxRIGHT, 5);
    for (int n = 0; n < 3; ++n)
        addBand(inputBox, n);

    row->Add(new wxStaticText(this, wxID_STATIC, "->", wxDefaultPosition, wxDefaultSize, 0, "staticText"), 0,
             wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* outputColumn = new wxBoxSizer(wxVERTICAL);
    row->Add(outputColumn, 0, wxALIGN_CENTER_VERTICAL, 0);
    auto* outputBox = new wxStaticBoxSizer(
        new wxStaticBox(this, wxID_ANY, wxGetTranslation("Output shaping"), wxDefaultPosition, wxDefaultSize, 0,
                        "groupBox"),
        wxVERTICAL);
    outputColumn->Add(outputBox, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    outputBox->Add(picture(10013, "skins/tweak_output.png"), 0, 0, 0);
    for (int n = 3; n < kBands; ++n)
        addBand(outputBox, n);

    top->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

bool TweakModuleSignalIO::gainApplies(int type)
{
    return type == 1 || type == 2 || type == 3 || type == 8 || type == 9;
}

ovxcFilterRecord& TweakModuleSignalIO::bandRecord(int band) const
{
    return band < 3 ? record->inputShaping[band] : record->outputShaping[band - 3];
}

std::int32_t& TweakModuleSignalIO::bandSwitch(int band) const
{
    return band < 3 ? record->inputShapingEnable[band] : record->outputShapingEnable[band - 3];
}

void TweakModuleSignalIO::set(ovxcSignalIORecord* signal, Sn_ovxcSignalIO* stage, Sn_miscCoreAccess* module)
{
    record = signal;
    dspObject = stage;
    bindModule(module);
    if (!record)
        return;
    if (!m_bLinked)
    {
        const auto onChange = [this] { apply(); };
        for (int n = 0; n < kBands; ++n)
        {
            ovxcFilterRecord& r = bandRecord(n);
            linkSlider(bands[n].frequencySlider, &r.frequency, onChange);
            linkSlider(bands[n].gainSlider, &r.gainDb, onChange);
            linkSlider(bands[n].qSlider, &r.q, onChange);
        }
        linkSlider(levelSlider, &record->nominalInputLevel, onChange);
        m_bLinked = true;
    }
    for (const Band& b : bands)
        for (ovxSlider* s : {b.frequencySlider, b.gainSlider, b.qSlider})
            showLinked(s);
    showLinked(levelSlider);
    showStates();
    apply();
}

void TweakModuleSignalIO::showStates()
{
    for (int n = 0; n < kBands; ++n)
    {
        Band& b = bands[n];
        bool on = false;
        int type = 0;
        underModuleLock([&] {
            on = ovxcRecordSwitch::isOn(bandSwitch(n));
            type = bandRecord(n).type;
        });
        b.enableCheck->SetValue(on);
        // A type the list does not offer shows no entry, and stays as it is until one is chosen.
        b.typeChoice->SetSelection(type >= 1 && type <= kListedTypes ? type - 1 : wxNOT_FOUND);
        b.typeChoice->Enable(on);
        b.frequencySlider->Enable(on);
        b.qSlider->Enable(on);
        b.gainSlider->Enable(on && gainApplies(type));
    }
}

void TweakModuleSignalIO::apply()
{
    if (!record || !dspObject)
        return;
    underModuleLock([this] { dspObject->setRecord(record); });
}

void TweakModuleSignalIO::OnEnableClicked(wxCommandEvent&)
{
    if (!record)
        return;
    underModuleLock([this] {
        for (int n = 0; n < kBands; ++n)
            bandSwitch(n) = bands[n].enableCheck->GetValue() ? ovxcRecordSwitch::kOn : 0;
    });
    showStates();
    apply();
}

void TweakModuleSignalIO::OnTypeSelected(wxCommandEvent&)
{
    if (!record)
        return;
    underModuleLock([this] {
        for (int n = 0; n < kBands; ++n)
        {
            const int selected = bands[n].typeChoice->GetSelection();
            if (selected != wxNOT_FOUND)
                bandRecord(n).type = selected + 1;
        }
    });
    showStates();
    apply();
}

void TweakModuleSignalIO::OnDone(wxCommandEvent&)
{
    endEditing(0);
}

void TweakModuleSignalIO::OnCloseWindow(wxCloseEvent& event)
{
    event.Skip();
}
