#pragma once
// The generic filter editor: a modal dialog that edits one filter record of a module while the
// module plays (type, frequency, band gain, Q and overall gain). Each change goes into the record at
// once and is applied at once to every filter that follows the record, under the module's engine
// lock, so it is heard while the dialog is open (a type other than the record's starts the filters
// from silence); closing applies nothing more and undoes nothing.
//
//   TweakModuleGenfilter dialog(panel, wxID_ANY, "Tweak", wxDefaultPosition, TweakModuleGenfilter::kSize,
//                               TweakModuleGenfilter::kStyle);
//   module->attachFilterEditor(&dialog, band);   // the module calls setEngineLock and set
//   dialog.ShowModal();
//
// GUI thread only.

#include "ovxFilterEditorAccess.h"
#include "ovxTweakEditorSupport.h"

#include <functional>
#include <vector>

class ovxModulePanel;
class ovxSlider;
class wxChoice;
class wxStaticText;

class TweakModuleGenfilter : public ovxTweakEditorDialog, public ovxFilterEditorAccess
{
public:
    // Control ids.
    enum : int
    {
        ID_FILTER_TYPE = 10025,
        ID_FREQUENCY = 10128,
        ID_BAND_GAIN = 10000,
        ID_Q = 10001,
        ID_OVERALL_GAIN = 10002,
        ID_DONE = 10027,
    };
    // How the editor's openers make it: size and style (caption, system menu, close box, resizable).
    static const wxSize kSize;
    static constexpr long kStyle = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER;

    TweakModuleGenfilter();
    TweakModuleGenfilter(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                         const wxSize& size, long style);
    ~TweakModuleGenfilter() override;

    // The dialog takes its sizer's least size, whatever size was asked for, and is centred.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // ovxFilterEditorAccess
    void setEngineLock(Sn_miscCoreAccess* module) override { bindModule(module); }
    void set(ovxcFilterRecord* record, ovxcGenfilter<float, 0>* filters, int count, int flags) override;
    void set(ovxcFilterRecord* record, ovxcGenfilter<double, 1>* filters, int count, int flags) override;

    // The record into the controls: each value checked and held to its control's range, and the
    // held value stored back in the record (the filters keep their design until a control moves).
    void fillControls();
    // Marks a field as set through a controller: an asterisk beside it and the footnote, dark red.
    void markThroughController(wxStaticText* mark);

    void OnCloseWindow(wxCloseEvent& event);
    void OnFilterTypeSelected(wxCommandEvent& event);
    void OnFrequencyScroll(wxScrollEvent& event);
    void OnBandGainScroll(wxScrollEvent& event);
    void OnQScroll(wxScrollEvent& event);
    void OnOverallGainScroll(wxScrollEvent& event);
    void OnDoneClick(wxCommandEvent& event);

    // A module panel's filter buttons: a click on buttons[n] shows the editor over the panel, titled
    // title(n), on the module's filter n (bound by the module's attach operation), and runs after()
    // once it has closed.
    static void bindPanelButtons(ovxModulePanel* panel, const std::vector<const char*>& buttons,
                                 std::function<wxString(int)> title, std::function<void()> after = {});
    // Shows the editor modally over the panel on its module's filter n, attached under the engine
    // lock (nothing opens once the module has left the panel); returns when it closed.
    static void editModuleFilter(ovxModulePanel* panel, int n, const wxString& title);

    // What the editor was given (for tests and openers).
    ovxcFilterRecord* filterRecord = nullptr;
    ovxcGenfilter<float, 0>* floatFilters = nullptr;
    ovxcGenfilter<double, 1>* doubleFilters = nullptr;
    int filterCount = 0;
    int editFlags = 0;

    wxChoice* typeChoice = nullptr;
    wxStaticText* typeMark = nullptr;
    ovxSlider* frequencySlider = nullptr;
    wxStaticText* frequencyMark = nullptr;
    ovxSlider* bandGainSlider = nullptr;
    wxStaticText* bandGainMark = nullptr;
    ovxSlider* qSlider = nullptr;
    wxStaticText* qMark = nullptr;
    ovxSlider* overallGainSlider = nullptr;
    wxStaticText* overallGainMark = nullptr;
    wxStaticText* footnoteText = nullptr;

private:
    // The record's four float fields, in slider order.
    enum Field
    {
        kFrequency,
        kBandGain,
        kQ,
        kOverallGain,
        kFields,
    };
    static float& recordField(ovxcFilterRecord& record, Field field);
    ovxSlider* slider(Field field) const;
    ovxSlider* makeSlider(const ovxTweakSliderLook& look, int height);
    // The slider's value into the record and, unless the record is off, into every filter, under
    // the engine lock.
    void applyField(Field field);
    // Runs change(filter) on every filter of the array that is set.
    template <typename tCHANGE> void changeFilters(tCHANGE change);
    bool bandGainApplies(int type) const;

    // What the sliders hold (their bound floats); the handlers copy them into the record under the
    // lock, so no reader of the record sees a value half-way through a change.
    float m_fValues[kFields] = {};

    wxDECLARE_DYNAMIC_CLASS(TweakModuleGenfilter);
    wxDECLARE_EVENT_TABLE();
};
