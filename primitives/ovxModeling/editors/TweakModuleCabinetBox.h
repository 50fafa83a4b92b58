#pragma once
// The cabinet size editor: the outer width, height and depth of the speaker model's cabinet on
// three sliders in inches (the record holds metres; 2.56 cm to the inch, the system's own
// convention). The sliders move working copies; "Done" writes the three into the record (under the
// module's engine lock), a close by the close box or Escape leaves the record as it was.
//
//   TweakModuleCabinetBox dialog(panel, 10014, _("Cabinet dimensions"), wxDefaultPosition,
//                                wxSize(400, 300), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
//   module->attachCabinetBoxEditor(&dialog);   // setStruct with the module's record
//   dialog.ShowModal();
//
// GUI thread only.

#include "ovxSpeakerModelEditors.h"
#include "ovxTweakEditorSupport.h"

class ovxSlider;

class TweakModuleCabinetBox : public ovxTweakEditorDialog, public ovxCabinetBoxEditor
{
public:
    static constexpr int kWidthId = 10000;
    static constexpr int kHeightId = 10001;
    static constexpr int kDepthId = 10002;
    static constexpr int kDoneId = 10027;

    TweakModuleCabinetBox();
    TweakModuleCabinetBox(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                          const wxSize& size, long style);
    ~TweakModuleCabinetBox() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    void CreateControls() override;

    void setStruct(cabinetBoxRecord* cabinet, Sn_miscCoreAccess* module) override;

    // Done: the three sliders into the record in metres, then the end of the modal loop (code 0).
    void OnSDoneClick(wxCommandEvent& event);
    // The close box: the standard close (a cancel); the record is not written.
    void OnCloseWindow(wxCloseEvent& event);
    // The sliders write their bound working copies themselves.
    void OnSliderScroll(wxScrollEvent&) {}

    // The unit rule, in double precision.
    static float inchesOf(float metres);
    static float metresOf(float inches);

    cabinetBoxRecord* record = nullptr;
    float depthInches = 0.0f;
    float heightInches = 0.0f;
    float widthInches = 0.0f;
    ovxSlider* widthSlider = nullptr;
    ovxSlider* heightSlider = nullptr;
    ovxSlider* depthSlider = nullptr;

private:
    wxDECLARE_DYNAMIC_CLASS(TweakModuleCabinetBox);
    wxDECLARE_EVENT_TABLE();
};
