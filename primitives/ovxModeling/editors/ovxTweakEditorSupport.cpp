/*
 * Builds the controls the tweak editors share and carries slider movements into the fields they
 * edit. Once linked, a slider works on a copy of the value; storeLinked writes that copy, held
 * within the slider's range, to the field and then calls the dialog back. Fields of a live module
 * are reached through underModuleLock, which first makes sure the panel still shows the module,
 * and private ones directly. Create has to run before the dialog is shown, since it builds the
 * controls and binds the handlers for slider limits and Escape.
 */
#include "ovxTweakEditorSupport.h"

#include "Sn_miscNativeAccess.h"
#include "chooseModuleDialog.h"
#include "ovxModulePanel.h"
#include "ovxPlatformThreads.h"
#include "ovxBitmap.h"
#include "ovxSkinText.h"
#include "ovxSlider.h"
#include "ovxSpeakerModelEditors.h"
#include "ovxTrace.h"

#include "ovxGraph.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <cmath>

namespace
{
// The float check reports as the number checks of the control layer do.
const char* const kCheckSource = "primitives/ovxCrackers";
const char* const kSource = "primitives/ovxModeling/editors/ovxTweakEditorSupport";
}  // namespace

ovxSlider* ovxMakeTweakSlider(wxWindow* parent, const wxSize& size, const ovxTweakSliderLook& look)
{
    auto* slider = new ovxSlider(parent, look.id, wxDefaultPosition, size, wxNO_BORDER, wxDefaultValidator, "control");
    slider->fLog = look.taper;
    slider->setType(look.type);
    slider->setBitmapPath("skins");
    slider->setValue(look.value);
    slider->setVertical(false);
    slider->setLabel(look.label);
    slider->setMax(look.high);
    slider->setMin(look.low);
    slider->setValuePrintf(look.format);
    if (look.tip)
        slider->SetToolTip(wxGetTranslation(look.tip));
    return slider;
}

int ovxTweakSliderWidthForTexts(const ovxSlider& slider, int atLeast)
{
    // Measured as the slider prints them: 12-pixel light glyphs, the caption from 3 pixels in, the
    // value ending 4 pixels before the track's end, a gap of 8 between.
    ovxBitmap measure(1, 1);
    // The one-pixel bitmap is only there to measure text in the slider's font.
    measure.fontSize = 12;
    measure.fontBold = false;
    int caption = 0, widest = 0;
    measure.getTextExtent(slider.label, &caption, nullptr);
    // Both ends are measured because either text can be the wider one: a low end of -24 may need
    // more room than a high end of 6.
    for (const float v : {slider.minValue, slider.maxValue})
    {
        int w = 0;
        measure.getTextExtent(ovxFormatValueText(slider.valueFormat, v, slider.unit), &w, nullptr);
        widest = std::max(widest, w);
    }
    // A caption of 40 and a widest value of 50 need 3 + 40 + 8 + 50 + 4 = 105 pixels; atLeast wins
    // when it is larger.
    return std::max(atLeast, 3 + caption + 8 + widest + 4);
}

wxButton* ovxMakeTweakDoneButton(wxWindow* parent, int id, const char* label)
{
    auto* button = new wxButton(parent, id, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    // As the default button it is also pressed by Enter.
    button->SetDefault();
    return button;
}

ovxSlider* ovxLayOutSingleSlider(wxWindow* dialog, const ovxTweakSliderLook& look, int doneId)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    dialog->SetSizer(top);
    ovxSlider* slider = ovxMakeTweakSlider(dialog, wxSize(175, 16), look);
    top->Add(slider, 0, wxGROW | wxALL, 5);
    top->Add(ovxMakeTweakDoneButton(dialog, doneId), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    return slider;
}

// The measuring dialogs' test frequencies, and the levels of the time plots.
const ovxMeasureChoiceItem kMeasureFrequencies[9] = {
    {"50 Hz", 50},     {"100 Hz", 100},   {"150 Hz", 150},   {"300 Hz", 300},   {"600 Hz", 600},
    {"1000 Hz", 1000}, {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000},
};
const ovxMeasureChoiceItem kMeasureTimeLevels[19] = {
    {"-24 dB", -24}, {"-12 dB", -12}, {"-9 dB", -9}, {"-6 dB", -6}, {"-3 dB", -3}, {"0 dB", 0}, {"3 dB", 3},
    {"6 dB", 6},     {"9 dB", 9},     {"12 dB", 12}, {"15 dB", 15}, {"18 dB", 18}, {"21 dB", 21}, {"24 dB", 24},
    {"32 dB", 32},   {"35 dB", 35},   {"38 dB", 38}, {"44 dB", 44}, {"50 dB", 50},
};

wxSizer* ovxMakeMeasureButtons(wxWindow* parent, int refreshId)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(parent, refreshId, wxGetTranslation("Refresh"), wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "button"),
             0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // With wxID_CANCEL the button is closed over by wxDialog's own cancel handling, so a measuring
    // dialog needs no handler for it.
    row->Add(ovxMakeTweakDoneButton(parent, wxID_CANCEL), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return row;
}

void ovxLayOutMeasureChoiceRow(wxWindow* dialog, std::initializer_list<wxChoice*> choices, int refreshId)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    dialog->SetSizer(top);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    top->Add(row, 0, 0, 5);
    for (wxChoice* choice : choices)
        row->Add(choice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(20, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(ovxMakeMeasureButtons(dialog, refreshId), 0, wxALIGN_CENTER_VERTICAL, 0);
}

ovxGraph* ovxMakeMeasureGraph(wxWindow* parent, int id, const wxSize& size)
{
    auto* graph = new ovxGraph(parent, id, wxDefaultPosition, size, wxNO_BORDER, wxDefaultValidator, "control");
    graph->setAlinearityX(5.0f, 0);
    graph->setAlinearityY(-1.0f, 0);
    graph->setType(0);
    graph->setBitmapPath("skins");
    return graph;
}

wxChoice* ovxMakeMeasureChoice(wxWindow* parent, int id, const ovxMeasureChoiceItem* items, int count, int selected)
{
    auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                                "choice");
    // The number itself is stored in the client data pointer, so there is nothing to allocate or
    // free. Going through intptr_t keeps the sign, and -24 comes back as -24.
    for (int i = 0; i < count; ++i)
        choice->Append(items[i].text, reinterpret_cast<void*>(static_cast<std::intptr_t>(items[i].value)));
    // If no item has the selected value, nothing is chosen here, and ovxMeasureChoiceValue then
    // returns its fallback.
    for (int i = 0; i < count; ++i)
        if (items[i].value == selected)
        {
            choice->SetSelection(i);
            break;
        }
    return choice;
}

int ovxMeasureChoiceValue(wxChoice* choice, int fallback)
{
    const int at = choice ? choice->GetSelection() : wxNOT_FOUND;
    if (at == wxNOT_FOUND)
        return fallback;
    return static_cast<int>(reinterpret_cast<std::intptr_t>(choice->GetClientData(static_cast<unsigned>(at))));
}

void ovxPlotTimeCurves(ovxGraph* graph, const float* output, const float* input, int count, float sampleRate,
                       const wxColour& outputSide, const wxColour& inputSide)
{
    // Starts at 0, so no samples give a peak of 0. A NaN sample fails the comparison and is passed
    // over.
    auto peakOf = [count](const float* samples) {
        float peak = 0.0f;
        for (int i = 0; i < count; ++i)
            if (std::fabs(samples[i]) >= peak)
                peak = std::fabs(samples[i]);
        return peak;
    };
    const float outputPeak = peakOf(output), inputPeak = peakOf(input);
    graph->setUnitX("ms", 0);
    graph->setUnitY("V", 0);
    graph->setUnitY("V", 1);
    // The axis spans the whole signal in milliseconds: 4410 samples at 44100 Hz make 100 ms. A
    // rate of 0 gives an empty range instead of a division by zero.
    graph->setRangeX(0.0f, sampleRate > 0.0f ? static_cast<float>(count) * 1000.0f / sampleRate : 0.0f, 0);
    // Each curve gets an axis scaled to its own peak, so a peak of 0.2 is drawn within -0.3 to
    // 0.3. The two heights can therefore be compared only by the scales, not by eye.
    graph->setRangeY(-1.5f * outputPeak, 1.5f * outputPeak, 0);
    graph->setRangeY(-1.5f * inputPeak, 1.5f * inputPeak, 1);
    // The graph is reused on a refresh; without this the legend lines would add up.
    graph->clearMarkers();
    graph->addMarker(0.0f, 0.0f, "Output (Red)", false, -1);
    graph->addMarker(0.0f, 0.0f, "Input (Blue)", false, -1);
    graph->setAxisColour(outputSide, 0);
    graph->setAxisColour(inputSide, 1);
    graph->setCurve(output, count, 0, 0, outputSide, 0);
    graph->setCurve(input, count, 1, 1, inputSide, 1);
}

// Replaces values a record should not carry and logs each case: NaN and the infinities become 0.5,
// a subnormal becomes 0, and everything else is returned unchanged.
float ovxCheckedRecordFloat(float value)
{
    if (value == 0.0f)
        return value;
    // NaN is tested before the finite check, which it would fail as well, so that the log names
    // the right cause.
    if (std::isnan(value))
    {
        trace(kCheckSource, __LINE__, OVX_LOG_BUG, "Number was NAN");
        return 0.5f;
    }
    if (!std::isfinite(value))
    {
        trace(kCheckSource, __LINE__, OVX_LOG_BUG, "Number was not finite");
        return 0.5f;
    }
    if (std::fpclassify(value) == FP_SUBNORMAL)
    {
        trace(kCheckSource, __LINE__, OVX_LOG_BUG, "Number was denormal");
        return 0.0f;
    }
    return value;
}

wxIMPLEMENT_ABSTRACT_CLASS(ovxTweakEditorDialog, wxDialog);

bool ovxTweakEditorDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                  const wxSize& size, long style)
{
    // Keeps the controls' command events from travelling on to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, position, size, style, "dialog");
    // The controls come first: the size hints are taken from the sizer they are laid out in, and
    // centring needs the final size.
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    // A layout taller or wider than the screen (a small screen, large desktop fonts) is shown in a
    // scrolled area the screen holds, its closing buttons kept below it, so every control can be
    // reached; a layout that fits is shown as it is.
    SetLayoutAdaptationMode(wxDIALOG_ADAPTATION_MODE_ENABLED);
    m_modal.set(this, ovxFindEditor(parent));
    Bind(wxEVT_CHAR_HOOK, &ovxTweakEditorDialog::OnCharHook, this);
    // Bound after CreateControls on purpose of order: wxWidgets tries the most recently bound
    // handler first, so a slider is brought back into its range before handlers bound in there see
    // the event.
    Bind(wxEVT_SCROLL_THUMBTRACK, &ovxTweakEditorDialog::OnSliderMoved, this);
    return true;
}

bool ovxTweakEditorDialog::DoLayoutAdaptation()
{
    // The base class builds the scrolled area, so the search for hidden controls can only follow
    // it.
    const bool adapted = wxDialog::DoLayoutAdaptation();
    // The toolkit moves every child of a scrolled area as it scrolls, hidden ones too, which it
    // then refuses as it is asked to place a widget that is not shown; a control the layout keeps
    // hidden (a radio button that stands for no choice) is never seen and stays on the dialog.
    std::vector<wxWindow*> hidden;
    // A hidden control is taken whole, without looking at its children, which move along with it.
    // Top-level windows are not entered.
    const std::function<void(wxWindow*)> collect = [&](wxWindow* window) {
        for (wxWindow* control : window->GetChildren())
        {
            if (!control->IsShown())
                hidden.push_back(control);
            else if (!control->IsTopLevel())
                collect(control);
        }
    };
    for (wxWindow* child : GetChildren())
        if (auto* area = dynamic_cast<wxScrolledWindow*>(child))
            collect(area);
    // Reparenting changes the child lists, so it waits until the walk over them is finished.
    for (wxWindow* control : hidden)
        control->Reparent(this);
    return adapted;
}

ovxMeasuredPlace ovxTweakEditorDialog::measuredPlace(Sn_miscCoreAccess* module) const
{
    ovxModulePanel* panel = ovxFindModulePanel(GetParent());
    if (!module || !panel || !panel->engine())
        return {};
    // The check compares the module pointer without following it, so it can still be asked once
    // the module is gone. The panel does have to be alive.
    return {panel->engine(), [panel, module] { return panel->moduleCore() == module; }};
}

void ovxTweakEditorDialog::measuredModuleLeft(std::initializer_list<int> ids)
{
    trace(kSource, __LINE__, OVX_LOG_STATUS, "The measured module left its chain: \"%s\" measures no more.",
          static_cast<const char*>(GetTitle().utf8_str()));
    for (const int id : ids)
        if (wxWindow* button = FindWindow(id))
            button->Disable();
}

// Runs access while the engine lock is held and returns whether it ran; false means the panel
// shows another module or none. Without a module, panel or engine there is nothing to compare, so
// access runs under the module's own lock and the answer is true.
bool ovxTweakEditorDialog::underModuleLock(const std::function<void()>& access)
{
    ovxModulePanel* panel = ovxFindModulePanel(GetParent());
    if (!m_pModule || !panel || !panel->engine())
    {
        ovxModuleEngineLock lock(m_pModule);
        access();
        return true;
    }
    // A module leaves its panel under the engine lock before it goes: while we hold the lock and
    // the panel still shows it, it is there.
    ovxCriticalSectionLocker lock(*panel->engine()->getEngineLock());
    if (panel->moduleCore() != m_pModule)
        return false;
    access();
    return true;
}

// Like underModuleLock, but for changes during which processing has to pause: it is told to skip
// before the lock is taken and to resume before the lock is released.
bool ovxTweakEditorDialog::underModuleSection(const std::function<void()>& access)
{
    ovxModulePanel* panel = ovxFindModulePanel(GetParent());
    if (!m_pModule || !panel || !panel->engine())
    {
        if (m_pModule)
            m_pModule->skipProcessing();
        {
            ovxModuleEngineLock lock(m_pModule);
            access();
            if (m_pModule)
                m_pModule->resumeProcessing();
        }
        return true;
    }
    Sn_miscNativeAccess* engine = panel->engine();
    engine->doSkipProcessing(false, false);
    bool present = false;
    {
        ovxCriticalSectionLocker lock(*engine->getEngineLock());
        present = panel->moduleCore() == m_pModule;
        if (present)
            access();
        // Called whether or not the module was still there, because the skip above was asked for
        // in either case and would otherwise stay in force.
        engine->dontSkipProcessing();
    }
    return present;
}

// For a field of the live module: every read and write goes through underModuleLock and does not
// happen once the module has left its panel.
void ovxTweakEditorDialog::linkSlider(ovxSlider* slider, float* field, std::function<void()> onChange)
{
    link(slider, field, std::move(onChange), true);
}

// The field is read and written without a lock, so it must be one that no other thread uses.
void ovxTweakEditorDialog::linkPrivateSlider(ovxSlider* slider, float* field, std::function<void()> onChange)
{
    link(slider, field, std::move(onChange), false);
}

void ovxTweakEditorDialog::link(ovxSlider* slider, float* field, std::function<void()> onChange, bool underLock)
{
    // The slider is bound to the address of this entry's copy, so entries of m_links must stay
    // where they are in memory for as long as the slider uses them.
    m_links.push_back({slider, field, 0.0f, std::move(onChange), underLock});
    Link& link = m_links.back();
    // Seeded before the binding, so the copy agrees with what the slider shows from the start.
    link.copy = slider->value;
    slider->bindFloat(&link.copy);
    const wxEventTypeTag<wxScrollEvent> kinds[] = {
        wxEVT_SCROLL_TOP,        wxEVT_SCROLL_BOTTOM,       wxEVT_SCROLL_LINEUP,
        wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,       wxEVT_SCROLL_PAGEDOWN,
        wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};
    for (const auto& kind : kinds)
        Bind(
            kind,
            [this, slider](wxScrollEvent& event) {
                // Some dialogs give one id to two sliders: only the one that moved is stored.
                if (!event.GetEventObject() || event.GetEventObject() == slider)
                    storeLinked(slider);
                // Passes the event on, so that OnSliderMoved, the dialog's own handlers and
                // another slider's link under the same id also get it.
                event.Skip();
            },
            slider->GetId());
}

void ovxTweakEditorDialog::accessLinked(const Link& link, const std::function<void()>& access)
{
    if (link.underLock)
        underModuleLock(access);
    else
        access();
}

ovxTweakEditorDialog::Link* ovxTweakEditorDialog::linkOf(ovxSlider* slider)
{
    for (Link& link : m_links)
        if (link.slider == slider)
            return &link;
    return nullptr;
}

float ovxTweakEditorDialog::sliderValue(ovxSlider* slider)
{
    return withinBounds(slider, slider->getValue());
}

float ovxTweakEditorDialog::withinBounds(const ovxSlider* slider, float v)
{
    // A slider may run from high to low, while std::clamp needs its bounds in order. With ends 10
    // and -10, a value of 14 becomes 10; NaN becomes the lower end, -10.
    const float low = std::min(slider->minValue, slider->maxValue);
    const float high = std::max(slider->minValue, slider->maxValue);
    return std::isnan(v) ? low : std::clamp(v, low, high);
}

void ovxTweakEditorDialog::showWithinBounds(ovxSlider* slider)
{
    // The raw value of an inverted slider is not what gets stored (storeLinked takes getValue()
    // there), so it is not held against the bounds.
    if (slider->inverted)
        return;
    const float held = withinBounds(slider, slider->value);
    if (held != slider->value)
        slider->setValue(held);
}

void ovxTweakEditorDialog::showLinked(ovxSlider* slider)
{
    Link* link = linkOf(slider);
    if (!link || !link->field)
        return;
    float stored = 0.0f;
    // Only the read happens under the lock; the slider is updated after it is released.
    accessLinked(*link, [&] { stored = *link->field; });
    // False for just those values that ovxCheckedRecordFloat replaces. The replacement is then
    // stored, so field and slider agree: a NaN field shows 0.5 and, if the range allows it, holds
    // 0.5 afterwards. Zero is not subnormal and counts as usable.
    const bool usable = std::isfinite(stored) && std::fpclassify(stored) != FP_SUBNORMAL;
    slider->setValue(ovxCheckedRecordFloat(stored));
    if (!usable)
        storeLinked(slider);
}

void ovxTweakEditorDialog::storeLinked(ovxSlider* slider)
{
    Link* link = linkOf(slider);
    if (!link || !link->field)
        return;
    // The bound copy, not the reading: a Ctrl-held drag rounds the reading to whole numbers.
    const float v = withinBounds(slider, slider->inverted ? slider->getValue() : link->copy);
    accessLinked(*link, [&] { *link->field = v; });
    // Called after the lock is released, so the callback can use underModuleLock or
    // underModuleSection itself.
    if (link->onChange)
        link->onChange();
}

void ovxTweakEditorDialog::OnSliderMoved(wxScrollEvent& event)
{
    // Every slider of the dialog, whatever reads it afterwards (a linked field, the dialog's own
    // handler, a button that reads it later): moved past its end with Ctrl held, it stands on it.
    if (auto* slider = dynamic_cast<ovxSlider*>(event.GetEventObject()))
        showWithinBounds(slider);
    // Skipped so the linked fields and the dialog's own handlers still receive the movement.
    event.Skip();
}

void ovxTweakEditorDialog::OnCharHook(wxKeyEvent& event)
{
    // The editors have no cancel button for the toolkit to press on Escape.
    if (event.GetKeyCode() == WXK_ESCAPE)
        Close();
    else
        event.Skip();
}

void ovxTweakEditorDialog::endEditing(int code)
{
    // EndModal is valid only for a dialog shown modally; otherwise just the return code is
    // recorded, and closing the window is left to the caller.
    if (IsModal())
        EndModal(code);
    else
        SetReturnCode(code);
}
