#pragma once
// What the model editors' dialogs share: their creation in two steps and their place on the
// editor's stack of modal windows, the end of their modal loop, their skinned sliders and the float
// check they read records through.
//
// GUI thread only.

#include "ovxGenericGUI.h"
#include "ovxModuleMeasurement.h"

#include <wx/dialog.h>
#include <wx/gdicmn.h>

#include <deque>
#include <functional>
#include <initializer_list>

class Sn_miscCoreAccess;
class ovxGraph;
class ovxSlider;
class wxButton;
class wxChoice;
class wxSizer;

class ovxTweakEditorDialog : public wxDialog
{
public:
    // Creates the window (name "dialog", command events kept from the parent), builds the controls,
    // fits the window to them as its least size and centres it. A layout that does not fit on the
    // screen is shown scrolled when the dialog is shown. The Escape key closes the dialog as its
    // close box does.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                const wxSize& size, long style);
    virtual void CreateControls() = 0;
    // Moves the controls into the toolkit's scrolled area; a control kept hidden stays on the
    // dialog, where scrolling does not move it.
    bool DoLayoutAdaptation() override;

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
    // The same inside the module's skip-processing section as well: skip, then lock; resume, then
    // unlock, as a module's preparation does. The section is entered through the panel's engine,
    // which outlives the module, so a module that left is not touched even there.
    bool underModuleSection(const std::function<void()>& access);
    // Where a measured module plays, for its measurement session: over a module panel, the panel's
    // engine and whether the panel still shows the module; else the module alone.
    ovxMeasuredPlace measuredPlace(Sn_miscCoreAccess* module) const;
    // A measuring dialog whose module left the chain measures no more: the buttons that would
    // measure or save (ids) are disabled, and the last picture stays as it was drawn.
    void measuredModuleLeft(std::initializer_list<int> ids);

    // A slider that edits one float of the module while it plays: the slider moves a working copy
    // and each change goes into the field under the engine lock, held to the slider's own bounds
    // (a Ctrl-held drag past the end stores the end). onChange, when given, runs after each store.
    void linkSlider(ovxSlider* slider, float* field, std::function<void()> onChange = {});
    // The same for a field of the dialog's own (a working copy the module takes later): stored
    // without the lock.
    void linkPrivateSlider(ovxSlider* slider, float* field, std::function<void()> onChange = {});
    // Shows the field on its slider: read under the lock and checked. A field that is no usable
    // number (not finite, subnormal) gets what the slider shows written in its place; any other
    // value is kept as it is until the slider moves, so opening and closing an editor leaves the
    // module as it sounded.
    void showLinked(ovxSlider* slider);
    // The slider's value into its field now, under the lock.
    void storeLinked(ovxSlider* slider);
    // The value a linked slider stands at, within its bounds.
    static float sliderValue(ovxSlider* slider);
    // v held to the slider's own bounds, a NaN to the bottom: Ctrl held lets a slider's travel reach
    // a whole step past its top, which no field the slider edits takes.
    static float withinBounds(const ovxSlider* slider, float v);
    // A slider let a whole step past its top while Ctrl is held is put back on its top, so that it
    // shows what its field then holds (a slider of falling bounds stays as it is). Every slider of
    // the dialog is, as it moves.
    static void showWithinBounds(ovxSlider* slider);

private:
    void OnCharHook(wxKeyEvent& event);
    void OnSliderMoved(wxScrollEvent& event);

    struct Link
    {
        ovxSlider* slider;
        float* field;
        float copy;
        std::function<void()> onChange;
        bool underLock;
    };
    void link(ovxSlider* slider, float* field, std::function<void()> onChange, bool underLock);
    // Reads or writes a linked field, under the lock when it is the module's.
    void accessLinked(const Link& link, const std::function<void()>& access);
    Link* linkOf(ovxSlider* slider);
    std::deque<Link> m_links;  // the sliders' bound copies live here: no reallocation moves them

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
// The width a lying slider needs so that its caption (at its left) and its value (at its right)
// stand apart at both ends of its range, and at least `atLeast`. GUI thread.
int ovxTweakSliderWidthForTexts(const ovxSlider& slider, int atLeast);
// The button that ends an editor, its label translated, made the dialog's default button.
wxButton* ovxMakeTweakDoneButton(wxWindow* parent, int id, const char* label = "Done");
// The layout of the one-slider editors: the slider (175 x 16) above the "Done" button.
ovxSlider* ovxLayOutSingleSlider(wxWindow* dialog, const ovxTweakSliderLook& look, int doneId);

// The measuring dialogs' row of "Refresh" (refreshId) and "Done" (the cancel id, the default
// button, which ends the modal loop as the close box does).
wxSizer* ovxMakeMeasureButtons(wxWindow* parent, int refreshId);
// The top of the dialogs that measure with a choice of signal: the choices, a gap, then "Refresh"
// and "Done", in a row that becomes the first item of a new vertical sizer of the dialog.
void ovxLayOutMeasureChoiceRow(wxWindow* dialog, std::initializer_list<wxChoice*> choices, int refreshId);
// Their plot: skin type 0 from "skins", x non-linearity 5, linear y.
ovxGraph* ovxMakeMeasureGraph(wxWindow* parent, int id, const wxSize& size);
// A choice of fixed items, each standing for a whole number; the item of selected is selected
// (none when no item has it).
struct ovxMeasureChoiceItem
{
    const char* text;
    int value;
};
wxChoice* ovxMakeMeasureChoice(wxWindow* parent, int id, const ovxMeasureChoiceItem* items, int count, int selected);
template <int tCOUNT>
wxChoice* ovxMakeMeasureChoice(wxWindow* parent, int id, const ovxMeasureChoiceItem (&items)[tCOUNT], int selected)
{
    return ovxMakeMeasureChoice(parent, id, items, tCOUNT, selected);
}
// The test frequencies of the measuring dialogs, 50 Hz to 5 kHz, and the levels of the time plots,
// -24 dB to 50 dB.
extern const ovxMeasureChoiceItem kMeasureFrequencies[9];
extern const ovxMeasureChoiceItem kMeasureTimeLevels[19];
// The number of the choice's selected item; fallback when nothing is selected.
int ovxMeasureChoiceValue(wxChoice* choice, int fallback);
// The time plots of a test signal: the output (curve 0, side 0) and the input (curve 1, side 1)
// over their true duration in milliseconds, each side scaled to 1.5 times its own peak and drawn
// in its own colour, with the legend "Output (Red)" above "Input (Blue)".
void ovxPlotTimeCurves(ovxGraph* graph, const float* output, const float* input, int count, float sampleRate,
                       const wxColour& outputSide, const wxColour& inputSide);

// A float field as an editor shows it: a subnormal reads as 0, a NaN or an infinity as 0.5, each
// with its message in the session log; anything else unchanged.
float ovxCheckedRecordFloat(float value);
