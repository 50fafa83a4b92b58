#pragma once
// The output transformer editor: the five settings of a transformer record on five sliders, each
// written into the record (under the module's engine lock) the moment it moves. The transformer
// takes the record when the module is prepared again, which the opener asks for after "Done" or
// the close box; neither undoes anything. The Matching slider names the character of the matching
// in its value text, from "Dropout" to "Transparent".
//
// GUI thread only.

#include "ovxTweakEditorSupport.h"

struct ovxcTransformerRecord;

class TweakModuleTransformer : public ovxTweakEditorDialog
{
public:
    enum : int
    {
        kSecondaryLowPassId = 10000,
        kPrimaryHighPassId = 10001,
        kDirectContributionId = 10002,
        kMatchingId = 10003,
        kFluxLeakageId = 10004,
        kDoneId = 10027,
    };

    TweakModuleTransformer();
    TweakModuleTransformer(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style);
    ~TweakModuleTransformer() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls() override;

    // Shows the record. A leakage of 0 or NaN becomes the transformer's own 0.0003 in the record; a
    // record that gives its matching as the older integer shows the coefficient of the same matching,
    // written when the Matching slider moves (an integer of 0, the plain filter, then gives way to
    // the coefficient).
    void set(ovxcTransformerRecord* transformer, Sn_miscCoreAccess* module = nullptr);
    // The Matching slider's value text: "(word) 0.00".
    void updateMatchingLabel();
    // The word for a matching coefficient.
    static const char* matchingWord(float coefficient);
    // The coefficient that matches as the older integer n does (0: the middle, 0.5).
    static float coefficientOf(int n);

    void OnDone(wxCommandEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    ovxcTransformerRecord* record = nullptr;
    ovxSlider* matchingSlider = nullptr;
    ovxSlider* primaryHighPassSlider = nullptr;
    ovxSlider* secondaryLowPassSlider = nullptr;
    ovxSlider* directContributionSlider = nullptr;
    ovxSlider* fluxLeakageSlider = nullptr;

private:
    void onMatchingMoved();

    wxDECLARE_DYNAMIC_CLASS(TweakModuleTransformer);
    wxDECLARE_EVENT_TABLE();
};
