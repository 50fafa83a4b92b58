#include "TweakModuleGenfilter.h"

#include "Sn_miscCoreAccess.h"
#include "chooseModuleDialog.h"
#include "ovxCrackers.h"
#include "ovxModulePanel.h"
#include "ovxSlider.h"
#include "ovxcFilterHistory.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace
{
// The colour of a field set through a controller, and of the footnote that explains the mark.
const wxColour kMarkColour(150, 0, 0);
}   // namespace

const wxSize TweakModuleGenfilter::kSize(400, 300);

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleGenfilter, ovxTweakEditorDialog);

// clang-format off
wxBEGIN_EVENT_TABLE(TweakModuleGenfilter, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleGenfilter::OnCloseWindow)
    EVT_CHOICE(ID_FILTER_TYPE, TweakModuleGenfilter::OnFilterTypeSelected)
    EVT_COMMAND_SCROLL(ID_FREQUENCY, TweakModuleGenfilter::OnFrequencyScroll)
    EVT_COMMAND_SCROLL(ID_BAND_GAIN, TweakModuleGenfilter::OnBandGainScroll)
    EVT_COMMAND_SCROLL(ID_Q, TweakModuleGenfilter::OnQScroll)
    EVT_COMMAND_SCROLL(ID_OVERALL_GAIN, TweakModuleGenfilter::OnOverallGainScroll)
    EVT_BUTTON(ID_DONE, TweakModuleGenfilter::OnDoneClick)
wxEND_EVENT_TABLE()
// clang-format on

TweakModuleGenfilter::TweakModuleGenfilter() = default;

TweakModuleGenfilter::TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

// The controls are child windows; the record and the filters are the module's.
TweakModuleGenfilter::~TweakModuleGenfilter() = default;

bool TweakModuleGenfilter::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                  const wxSize& size, long style)
{
    typeChoice = nullptr;
    typeMark = nullptr;
    frequencySlider = nullptr;
    frequencyMark = nullptr;
    bandGainSlider = nullptr;
    bandGainMark = nullptr;
    qSlider = nullptr;
    qMark = nullptr;
    overallGainSlider = nullptr;
    overallGainMark = nullptr;
    footnoteText = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

ovxSlider* TweakModuleGenfilter::makeSlider(const ovxTweakSliderLook& look, int height)
{
    ovxSlider* s = ovxMakeTweakSlider(this, wxSize(200, height), look);
    s->SetMinSize(wxSize(200, height));
    return s;
}

void TweakModuleGenfilter::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    // Two columns; rows are added as the items fill them.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    top->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto mark = [this, grid](int flags) {
        auto* text = new wxStaticText(this, wxID_STATIC, wxGetTranslation(" "), wxDefaultPosition, wxDefaultSize, 0,
                                      "staticText");
        grid->Add(text, 0, flags, 5);
        return text;
    };
    const int sliderFlags = wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT;
    const int markFlags = wxALIGN_CENTER_VERTICAL | wxALL;
    const int centredMarkFlags = wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxALL;

    wxArrayString types;
    for (const char* item : {"Eq", "Low shelf", "High shelf", "Low pass", "High pass", "Notch", "Band pass"})
        types.Add(wxGetTranslation(item));
    typeChoice = new wxChoice(this, ID_FILTER_TYPE, wxDefaultPosition, wxSize(200, -1), types, 0, wxDefaultValidator,
                              "choice");
    grid->Add(typeChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    typeMark = mark(markFlags);

    frequencySlider = makeSlider({ID_FREQUENCY, "Frequency", 1.0f, 20000.0f, "%.02f Hz", 6.0f, nullptr, 0, 1.0f}, 24);
    grid->Add(frequencySlider, 0, sliderFlags, 5);
    frequencyMark = mark(markFlags);
    bandGainSlider = makeSlider({ID_BAND_GAIN, "Band gain", -32.0f, 32.0f, "%.02f dB", -1.0f, nullptr, 0, 0.0f}, 24);
    grid->Add(bandGainSlider, 0, sliderFlags, 5);
    bandGainMark = mark(markFlags);
    qSlider = makeSlider({ID_Q, "Q (bandwidth)", 0.1f, 10.0f, "%.02f", 4.0f, nullptr, 0, 0.7f}, 24);
    grid->Add(qSlider, 0, sliderFlags, 5);
    qMark = mark(centredMarkFlags);
    overallGainSlider = makeSlider({ID_OVERALL_GAIN, "Overall gain", -32.0f, 32.0f, "%.02f dB", -1.0f, nullptr, 1, 0.0f}, 16);
    grid->Add(overallGainSlider, 0, sliderFlags, 5);
    overallGainMark = mark(centredMarkFlags);

    // The footnote takes the width of its column (wxEXPAND overrides any alignment).
    footnoteText = new wxStaticText(this, wxID_STATIC, wxGetTranslation(" "), wxDefaultPosition, wxDefaultSize, 0,
                                    "staticText");
    grid->Add(footnoteText, 0, wxEXPAND | wxALL, 5);
    mark(centredMarkFlags);

    auto* done = new wxButton(this, ID_DONE, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    done->SetDefault();
    grid->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    floatFilters = nullptr;
    doubleFilters = nullptr;
}

void TweakModuleGenfilter::set(ovxcFilterRecord* record, ovxcGenfilter<float, 0>* filters, int count, int flags)
{
    filterRecord = record;
    floatFilters = filters;
    doubleFilters = nullptr;
    filterCount = count;
    editFlags = flags;
    fillControls();
}

void TweakModuleGenfilter::set(ovxcFilterRecord* record, ovxcGenfilter<double, 1>* filters, int count, int flags)
{
    filterRecord = record;
    floatFilters = nullptr;
    doubleFilters = filters;
    filterCount = count;
    editFlags = flags;
    fillControls();
}

float& TweakModuleGenfilter::recordField(ovxcFilterRecord& record, Field field)
{
    switch (field)
    {
    case kFrequency: return record.frequency;
    case kBandGain: return record.gainDb;
    case kQ: return record.q;
    default: return record.levelDb;
    }
}

ovxSlider* TweakModuleGenfilter::slider(Field field) const
{
    switch (field)
    {
    case kFrequency: return frequencySlider;
    case kBandGain: return bandGainSlider;
    case kQ: return qSlider;
    default: return overallGainSlider;
    }
}

bool TweakModuleGenfilter::bandGainApplies(int type) const
{
    // Pass filters have no band gain.
    return !(editFlags & kLockBandGain) && type != OVX_FILTER_LOW_PASS && type != OVX_FILTER_HIGH_PASS;
}

void TweakModuleGenfilter::fillControls()
{
    if (filterRecord == nullptr)
        return;
    static constexpr int kLockBits[kFields] = {kLockFrequency, kLockBandGain, kLockQ, kLockOverallGain};
    static constexpr int kMarkBits[kFields] = {kMarkFrequency, kMarkBandGain, kMarkQ, kMarkOverallGain};
    wxStaticText* const marks[kFields] = {frequencyMark, bandGainMark, qMark, overallGainMark};
    // The record is the module's, which its knobs' automation writes on other threads: read under
    // the engine lock (a module that left shows nothing of its record).
    ovxcFilterRecord shown;
    underModuleLock([&] { shown = *filterRecord; });
    for (int f = 0; f < kFields; ++f)
    {
        ovxSlider* s = slider(Field(f));
        // The slider holds the checked record value within its range; the held value is stored back.
        s->bindFloat(&m_fValues[f]);
        s->setValue(ovxCrackers::fixFloat(recordField(shown, Field(f))));
    }
    underModuleLock([&] {
        for (int f = 0; f < kFields; ++f)
            recordField(*filterRecord, Field(f)) = withinBounds(slider(Field(f)), m_fValues[f]);
    });
    for (int f = 0; f < kFields; ++f)
    {
        const bool enable = f == kBandGain ? bandGainApplies(shown.type) : !(editFlags & kLockBits[f]);
        slider(Field(f))->Enable(enable);
        if (editFlags & kMarkBits[f])
            markThroughController(marks[f]);
    }
    // Types without an item (off, the further shelf designs) show no selection.
    const int type = shown.type;
    typeChoice->SetSelection(type >= OVX_FILTER_EQUALIZER && type <= OVX_FILTER_BAND_PASS ? type - 1 : wxNOT_FOUND);
    typeChoice->Enable(!(editFlags & kLockType));
    if (editFlags & kMarkType)
        markThroughController(typeMark);
    Layout();
}

void TweakModuleGenfilter::markThroughController(wxStaticText* mark)
{
    if (mark == nullptr || footnoteText == nullptr)
        return;
    footnoteText->SetLabel("* Through controller");
    footnoteText->SetForegroundColour(kMarkColour);
    if (!mark->GetLabel().EndsWith("*"))
        mark->SetLabel(mark->GetLabel() + "*");
    mark->SetForegroundColour(kMarkColour);
}

template <typename tCHANGE>
void TweakModuleGenfilter::changeFilters(tCHANGE change)
{
    for (int i = 0; i < filterCount; ++i)
    {
        if (floatFilters)
            change(floatFilters[i]);
        if (doubleFilters)
            change(doubleFilters[i]);
    }
}

void TweakModuleGenfilter::applyField(Field field)
{
    if (filterRecord == nullptr)
        return;
    // Within the slider's range: Ctrl held lets its travel reach a whole step past its top.
    const float held = withinBounds(slider(field), m_fValues[field]);
    // (A module that left the chain while the dialog was open took its record and filters along.)
    underModuleLock([&] {
        float& stored = recordField(*filterRecord, field);
        stored = held;
        // A record stored as type 0 is off: its filters are the neutral default, designed for no rate
        // in particular, and stay so while its sliders move, as under the module's own knobs; a type
        // chosen designs them whole from the record at the module's rate.
        if (filterRecord->type == OVX_FILTER_OFF)
            return;
        const float v = ovxCrackers::fixFloat(stored);
        // Each setter redesigns only when the value differs from the one the filter holds.
        changeFilters([&](auto& filter) {
            using Float = decltype(filter.frequency);
            switch (field)
            {
            case kFrequency:
            {
                // A corner taken far down at once starts from silence, as under a preset's.
                const double was = double(filter.frequency);
                filter.setFrequency(Float(v));
                ovxcClearHistoryOnSlowerDesign(filter, was, double(filter.frequency));
                break;
            }
            case kBandGain: filter.setGainDb(Float(v)); break;
            case kQ: filter.setQ(Float(v)); break;
            default: filter.setLevelDb(Float(v)); break;
            }
        });
    });
}

void TweakModuleGenfilter::OnFrequencyScroll(wxScrollEvent&)
{
    applyField(kFrequency);
}

void TweakModuleGenfilter::OnBandGainScroll(wxScrollEvent&)
{
    applyField(kBandGain);
}

void TweakModuleGenfilter::OnQScroll(wxScrollEvent&)
{
    applyField(kQ);
}

void TweakModuleGenfilter::OnOverallGainScroll(wxScrollEvent&)
{
    applyField(kOverallGain);
}

void TweakModuleGenfilter::OnFilterTypeSelected(wxCommandEvent&)
{
    const int item = typeChoice->GetSelection();
    if (filterRecord == nullptr || item == wxNOT_FOUND)
        return;
    const int type = item + 1;
    underModuleLock([&] {
        const int previous = filterRecord->type;
        filterRecord->type = type;
        // A filter whose record was off holds the neutral default (designed at 44100 Hz, whatever
        // the engine runs at): it takes the whole record at the module's rate, as the module's next
        // preparation would give it, instead of only the new type.
        const float rate = boundModule() ? boundModule()->getHostSampleRate() : 0.0f;
        changeFilters([&](auto& filter) {
            using Float = decltype(filter.frequency);
            // Another type starts from silence, as under the module's own type knob.
            ovxcClearHistoryOnNewDesign(filter, previous, type);
            if (previous == OVX_FILTER_OFF && rate > 0.0f)
                filter.setFromRecord(Float(rate), filterRecord);
            else
                filter.setType(type);
        });
    });
    bandGainSlider->Enable(bandGainApplies(type));
}

void TweakModuleGenfilter::OnDoneClick(wxCommandEvent&)
{
    endEditing(0);
    if (!IsModal())
        Show(false);
}

void TweakModuleGenfilter::OnCloseWindow(wxCloseEvent& event)
{
    // The dialog's own close handling ends the modal loop as a cancel.
    event.Skip();
}

// ---- openers ------------------------------------------------------------------------------------------

void TweakModuleGenfilter::editModuleFilter(ovxModulePanel* panel, int n, const wxString& title)
{
    TweakModuleGenfilter dialog(panel, wxID_ANY, title, wxDefaultPosition, kSize, kStyle);
    // The module hands its record and filters over under the engine lock, while the panel still
    // shows it: a program change on another thread cannot delete it in between.
    if (panel->withModule([&](Sn_miscCoreAccess& module) { module.attachFilterEditor(&dialog, n); }))
        dialog.ShowModal();
}

void TweakModuleGenfilter::bindPanelButtons(ovxModulePanel* panel, const std::vector<const char*>& buttons,
                                            std::function<wxString(int)> title, std::function<void()> after)
{
    for (int n = 0; n < int(buttons.size()); ++n)
        panel->Bind(
            wxEVT_BUTTON,
            [panel, n, title, after](wxCommandEvent&) {
                editModuleFilter(panel, n, title(n));
                if (after)
                    after();
            },
            wxXmlResource::GetXRCID(buttons[n]));
}
