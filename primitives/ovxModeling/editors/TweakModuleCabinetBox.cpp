/*
 * Edits a cabinet's depth, height and width in inches while the record keeps metres. setStruct
 * reads the record under the module lock into three working copies and binds a slider to each, so
 * the sliders have to exist by then. Moving a slider changes its copy alone. OnSDoneClick reads
 * the sliders, converts back and writes all three sizes under the same lock, while OnCloseWindow
 * leaves the record untouched.
 */
#include "TweakModuleCabinetBox.h"

#include "ovxTweakEditorSupport.h"

#include "ovxCrackers.h"
#include "ovxModulePanel.h"
#include "ovxSlider.h"
#include "ovxTrace.h"
#include "speaker_model.h"

#include <wx/button.h>
#include <wx/sizer.h>

namespace
{
const char* const kSource = "primitives/ovxModeling/TweakModuleCabinetBox";
// Both conversions use this one figure, so a size that is opened and stored unchanged comes back
// the same apart from float rounding.
constexpr double kCentimetresPerInch = 2.56;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleCabinetBox, ovxTweakEditorDialog);

wxBEGIN_EVENT_TABLE(TweakModuleCabinetBox, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleCabinetBox::OnCloseWindow)
    EVT_COMMAND_SCROLL(TweakModuleCabinetBox::kWidthId, TweakModuleCabinetBox::OnSliderScroll)
    EVT_COMMAND_SCROLL(TweakModuleCabinetBox::kHeightId, TweakModuleCabinetBox::OnSliderScroll)
    EVT_COMMAND_SCROLL(TweakModuleCabinetBox::kDepthId, TweakModuleCabinetBox::OnSliderScroll)
    EVT_BUTTON(TweakModuleCabinetBox::kDoneId, TweakModuleCabinetBox::OnSDoneClick)
wxEND_EVENT_TABLE()

TweakModuleCabinetBox::TweakModuleCabinetBox() = default;

TweakModuleCabinetBox::TweakModuleCabinetBox(wxWindow* parent, wxWindowID id, const wxString& caption,
                                             const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

TweakModuleCabinetBox::~TweakModuleCabinetBox() = default;

bool TweakModuleCabinetBox::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                   const wxPoint& position, const wxSize& size, long style)
{
    // Cleared before the base class's Create and not after it, so that sliders made during that
    // call keep their pointers.
    widthSlider = heightSlider = depthSlider = nullptr;
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

void TweakModuleCabinetBox::CreateControls()
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    const struct
    {
        ovxSlider** slider;
        ovxTweakSliderLook look;
    } sliders[] = {
        {&widthSlider, {kWidthId, "Width", 8.0f, 40.0f, "%.2f\""}},
        {&heightSlider, {kHeightId, "Height", 8.0f, 40.0f, "%.2f\""}},
        {&depthSlider, {kDepthId, "Depth", 4.0f, 20.0f, "%.2f\""}},
    };
    for (const auto& s : sliders)
    {
        *s.slider = ovxMakeTweakSlider(this, wxSize(200, 16), s.look);
        top->Add(*s.slider, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    }
    auto* done = new wxButton(this, kDoneId, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    // Makes Enter press Done, which stores the sizes.
    done->SetDefault();
    top->Add(done, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// Metres to centimetres to inches: 0.512 m is 51.2 cm, and 51.2 / 2.56 gives 20 inches.
float TweakModuleCabinetBox::inchesOf(float metres)
{
    return static_cast<float>(static_cast<double>(metres) * 100.0 / kCentimetresPerInch);
}

// The inverse of inchesOf: 20 inches * 2.56 / 100 gives 0.512 m.
float TweakModuleCabinetBox::metresOf(float inches)
{
    return static_cast<float>(static_cast<double>(inches) * kCentimetresPerInch / 100.0);
}

// With a null record the module is still bound, but the copies and sliders stay as they are and
// Done later writes nothing.
void TweakModuleCabinetBox::setStruct(cabinetBoxRecord* cabinet, Sn_miscCoreAccess* module)
{
    ovxScopeTrace scope(kSource, __LINE__, "TweakModuleCabinetBox::setStruct");
    record = cabinet;
    bindModule(module);
    if (!record)
        return;
    // One lock spans the three reads, so the sizes belong together. Just the copying happens
    // inside it; the trace, which may write to the log file, and the slider work wait until it is
    // released.
    underModuleLock([this] {
        depthInches = inchesOf(ovxCrackers::fixFloat(record->depth));
        heightInches = inchesOf(ovxCrackers::fixFloat(record->height));
        widthInches = inchesOf(ovxCrackers::fixFloat(record->width));
    });
    // Traced before the sliders limit the copies, so the row shows the sizes as read from the
    // record.
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Cabinet before editing: D %.1f x H %.1f x W %.1f", depthInches,
          heightInches, widthInches);
    // Each slider holds its copy within its range and writes the held value back into it.
    for (auto [slider, copy] : {std::pair{widthSlider, &widthInches}, std::pair{heightSlider, &heightInches},
                                std::pair{depthSlider, &depthInches}})
    {
        // Bound before the value is set, so that the limited value reaches the copy. A depth of
        // 0.05 m is about 1.95 inches, below the slider's minimum of 4; the copy becomes 4, and
        // Done then stores 0.1024 m even if no slider was moved.
        slider->bindFloat(copy);
        slider->setValue(*copy);
    }
}

void TweakModuleCabinetBox::OnSDoneClick(wxCommandEvent&)
{
    ovxScopeTrace scope(kSource, __LINE__, "TweakModuleCabinetBox::OnSDoneClick");
    // The sliders' readings: whole inches while Ctrl is held.
    const float depth = ovxModulePanel::controlValue(depthSlider);
    const float height = ovxModulePanel::controlValue(heightSlider);
    const float width = ovxModulePanel::controlValue(widthSlider);
    // The three fields change under one lock, so code that holds the same lock never sees a mix of
    // old and new sizes. Without a record the dialog still ends normally.
    if (record)
        underModuleLock([&] {
            record->depth = metresOf(depth);
            record->width = metresOf(width);
            record->height = metresOf(height);
        });
    trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Cabinet after editing: D %.1f x H %.1f x W %.1f", depth, height,
          width);
    endEditing(0);
}

void TweakModuleCabinetBox::OnCloseWindow(wxCloseEvent& event)
{
    ovxScopeTrace scope(kSource, __LINE__, "TweakModuleCabinetBox::OnCloseWindow");
    // Passes the event on to the default close handling. Nothing has to be undone, since the
    // sliders changed the working copies alone.
    event.Skip();
}
