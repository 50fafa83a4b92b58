#pragma once
// What the model editors' dialogs share: their creation in two steps and their place on the
// editor's stack of modal windows, the end of their modal loop, their skinned sliders and the float
// check they read records through.
//
// GUI thread only.

#include "ovxGenericGUI.h"

#include <wx/dialog.h>
#include <wx/gdicmn.h>

#include <functional>

class Sn_miscCoreAccess;
class ovxSlider;

class ovxTweakEditorDialog : public wxDialog
{
public:
    // Creates the window (name "dialog", command events kept from the parent), builds the controls,
    // fits the window to them as its least size and centres it. The Escape key closes the dialog as
    // its close box does.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    virtual void CreateControls() = 0;

protected:
    // Ends the modal loop with code (a dialog that is not shown modally only keeps the code).
    void endEditing(int code);
    // The module whose records the dialog edits (none: the records are the caller's alone).
    void bindModule(Sn_miscCoreAccess* module) { m_pModule = module; }
    Sn_miscCoreAccess* boundModule() const { return m_pModule; }
    // Runs access, which reads or writes the bound module's records, under the engine lock. Over a
    // module panel (the dialog's parent or an ancestor) the module may have left the chain while the
    // dialog was open, and its records with it: then access does not run and the answer is false.
    bool underModuleLock(const std::function<void()>& access);

private:
    void OnCharHook(wxKeyEvent& event);

    Sn_miscCoreAccess* m_pModule = nullptr;

    // Every dialog of the editor is on its stack of modal windows while it exists.
    autoModalWindow m_modal;

    wxDECLARE_ABSTRACT_CLASS(ovxTweakEditorDialog);
};

// One editor slider: horizontal, of a skin type from the "skins" folder, label at its left end and
// the value printed with format at its right end; taper is the track's logarithmic law (negative:
// linear); a tip, when given, is the window's tool tip; value the first value shown.
struct ovxTweakSliderLook
{
    int id;
    const char* label;
    float low;
    float high;
    const char* format;
    float taper = -1.0f;
    const char* tip = nullptr;
    int type = 1;
    float value = 1.0f;
};
ovxSlider* ovxMakeTweakSlider(wxWindow* parent, const wxSize& size, const ovxTweakSliderLook& look);

// A float field as an editor shows it: a subnormal reads as 0, a NaN or an infinity as 0.5, each
// with its message in the session log; anything else unchanged.
float ovxCheckedRecordFloat(float value);
