#include "TweakModuleTubeV2.h"

#include "Sn_miscCoreAccess.h"
#include "Sn_ovxcTube.h"
#include "Tubeinternalproperties.h"
#include "TweakModuleOscilloscope.h"
#include "TweakModuleTransient.h"
#include "ovxAutoGraph.h"
#include "ovxControl.h"
#include "ovxTubePlots.h"
#include "ovxTubeStageRun.h"
#include "ovxcTube3.h"
#include "ovxBitmap.h"
#include "ovxSlider.h"
#include "ovxStaticBitmap.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/log.h>
#include <wx/progdlg.h>
#include <wx/utils.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
bool isOn(const ovxcRecordSwitch& field)
{
    return ovxcRecordSwitch::isOn(field);
}
// Writes the whole word, so switching off leaves no earlier bits behind.
void setSwitch(ovxcRecordSwitch& field, bool on)
{
    field.word = on ? ovxcRecordSwitch::kOn : 0;
}

// Indexed by the record's circuit number. The null entry is a number without a picture;
// refreshFromRecord checks for it and for the range before it loads anything.
const char* const kPictures[4] = {"skins/tube_config_pf.jpg", nullptr, "skins/tube_config_pp.jpg",
                                  "skins/tube_config_se.jpg"};
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTubeV2, ovxTweakEditorDialog);

// Sliders write their fields through their links and need no entry for that. The scroll entries
// are there for the readouts: plate load, cathode resistor and cathode capacitor make the bypass
// frequency stale, the grid resistor the Miller frequency.
wxBEGIN_EVENT_TABLE(TweakModuleTubeV2, ovxTweakEditorDialog)
    EVT_CLOSE(TweakModuleTubeV2::OnCloseWindow)
    EVT_CHOICE(TweakModuleTubeV2::kTubeTypeId, TweakModuleTubeV2::OnTubeTypeSelected)
    EVT_BUTTON(TweakModuleTubeV2::kEditInternalsId, TweakModuleTubeV2::OnEditInternalsClick)
    EVT_RADIOBUTTON(TweakModuleTubeV2::kPlateFollowerId, TweakModuleTubeV2::OnPlateFollowerSelected)
    EVT_RADIOBUTTON(TweakModuleTubeV2::kPushPullId, TweakModuleTubeV2::OnPushPullSelected)
    EVT_RADIOBUTTON(TweakModuleTubeV2::kSingleEndedId, TweakModuleTubeV2::OnSingleEndedSelected)
    EVT_COMMAND_SCROLL(TweakModuleTubeV2::kPlateLoadId, TweakModuleTubeV2::OnBypassSliderScroll)
    EVT_COMMAND_SCROLL(TweakModuleTubeV2::kCathodeResistorId, TweakModuleTubeV2::OnBypassSliderScroll)
    EVT_CHECKBOX(TweakModuleTubeV2::kCathodeCapacitorCheckId, TweakModuleTubeV2::OnCathodeCapacitorClick)
    EVT_COMMAND_SCROLL(TweakModuleTubeV2::kCathodeCapacitorId, TweakModuleTubeV2::OnBypassSliderScroll)
    EVT_COMMAND_SCROLL(TweakModuleTubeV2::kGridResistorId, TweakModuleTubeV2::OnMillerSliderScroll)
    EVT_CHECKBOX(TweakModuleTubeV2::kForceBiasId, TweakModuleTubeV2::OnForceBiasClick)
    EVT_BUTTON(TweakModuleTubeV2::kApplyId, TweakModuleTubeV2::OnApplyClick)
    EVT_BUTTON(TweakModuleTubeV2::kDoneId, TweakModuleTubeV2::OnDoneClick)
    EVT_CHECKBOX(TweakModuleTubeV2::kDisableId, TweakModuleTubeV2::OnDisableCircuitClick)
    EVT_BUTTON(TweakModuleTubeV2::kBodeId, TweakModuleTubeV2::OnBodeClick)
    EVT_BUTTON(TweakModuleTubeV2::kTransferId, TweakModuleTubeV2::OnTransferClick)
    EVT_BUTTON(TweakModuleTubeV2::kTransientId, TweakModuleTubeV2::OnTransientClick)
    EVT_BUTTON(TweakModuleTubeV2::kSineWaveId, TweakModuleTubeV2::OnSineWaveClick)
wxEND_EVENT_TABLE()

TweakModuleTubeV2::TweakModuleTubeV2() = default;

TweakModuleTubeV2::TweakModuleTubeV2(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& position, const wxSize& size, long style)
{
    Create(parent, id, caption, position, size, style);
}

bool TweakModuleTubeV2::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                               const wxSize& size, long style)
{
    // Nothing but the block of command events among the extra styles.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    // With that style, command events from the controls stop at this dialog and do not travel on
    // to the parent window.
    return ovxTweakEditorDialog::Create(parent, id, caption, position, size, style);
}

// Builds the controls with placeholder values; the real ones arrive when set calls
// refreshFromRecord. The member pointers filled here are used there without a null check, apart
// from the feedback slider, so the controls must exist before set is called.
void TweakModuleTubeV2::CreateControls()
{
    constexpr int kAll = wxALL;
    auto label = [&](const char* text) {
        return new wxStaticText(this, wxID_STATIC, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize, 0,
                                "staticText");
    };
    // Takes its numbers in the order taper, start value, low, high and rearranges them for the
    // look. The VPP slider below, with -1, 250, 50, 500, starts at 250 on a range from 50 to 500.
    // A width of -1 leaves the width to the sizer.
    auto slider = [&](wxWindow* parent, int id, const char* text, int width, float taper, float value, float low,
                      float high, const char* format, const char* tip) {
        ovxTweakSliderLook look{id, text, low, high, format, taper, tip, 1, value};
        return ovxMakeTweakSlider(parent, wxSize(width, 16), look);
    };
    auto button = [&](int id, const char* text) {
        return new wxButton(this, id, wxGetTranslation(text), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, "button");
    };
    auto check = [&](int id, const char* text, long style = 0) {
        return new wxCheckBox(this, id, text[0] ? wxGetTranslation(text) : wxString(), wxDefaultPosition,
                              wxDefaultSize, style, wxDefaultValidator, "check");
    };

    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* mainRow = new wxBoxSizer(wxHORIZONTAL);
    top->Add(mainRow, 0, wxALIGN_CENTER_HORIZONTAL | kAll, 5);
    auto* left = new wxBoxSizer(wxVERTICAL);
    mainRow->Add(left, 0, 0, 0);

    auto* selection = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxGetTranslation("Tube selection"),
                                                           wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
                                           wxVERTICAL);
    left->Add(selection, 0, wxEXPAND | kAll, 5);
    // Two columns, as many rows as it takes: the type, its two options under it, then the character.
    auto* typeGrid = new wxFlexGridSizer(0, 2, 0, 0);
    selection->Add(typeGrid, 0, wxEXPAND, 0);
    typeGrid->Add(label("Tube type"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | kAll, 5);
    // Left empty, because the types it offers depend on whether the record holds a triode.
    // refreshFromRecord fills it.
    tubeTypeChoice = new wxChoice(this, kTubeTypeId, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                  wxDefaultValidator, "choice");
    typeGrid->Add(tubeTypeChoice, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | kAll, 5);
    typeGrid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | kAll, 5);
    onlyInternalsCheck = check(kOnlyInternalsId, "Only load internals");
    onlyInternalsCheck->SetValue(true);
    onlyInternalsCheck->SetToolTip(wxGetTranslation(
        "When selecting a tube type above, only load\nits internal parameters, and do not reset the\n"
        "configuration parameters below."));
    typeGrid->Add(onlyInternalsCheck, 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    typeGrid->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | kAll, 5);
    typeGrid->Add(button(kEditInternalsId, "Edit internals..."), 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    typeGrid->Add(label("Character"), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | kAll, 5);
    wxArrayString characters;
    // The position in this list is the value stored in the record: storeCharacter takes the
    // selection index as it is. The items must stay in table order, without sorting or gaps.
    for (int i = 0; i < ovxcTubeCharacterCount; ++i)
        characters.Add(wxGetTranslation(ovxcTubeCharacters[i].name));
    characterChoice = new wxChoice(this, kCharacterId, wxDefaultPosition, wxDefaultSize, characters, 0,
                                   wxDefaultValidator, "choice");
    characterChoice->SetToolTip(wxGetTranslation(
        "These characteristics only affect the distorted\ncomponent on the audio. It is less likely to\naffect "
        "the sound on low volumes.\n\nThe characteristics depend on the tubes\ninternal capacitance which can "
        "act like a filter.\n\nSome settings contain filters which are non-physical.\n"));
    typeGrid->Add(characterChoice, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | kAll, 5);

    auto* details = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxGetTranslation("Schematic details"),
                                                         wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
                                         wxVERTICAL);
    left->Add(details, 0, wxEXPAND | kAll, 5);
    // The toolkit cannot uncheck every button of a group: a hidden first member stands for "none of
    // the three" (a circuit the editor does not offer), so that each of them can still be clicked.
    noCircuitRadio = new wxRadioButton(this, wxID_ANY, wxString());
    noCircuitRadio->Hide();
    // None of these carries wxRB_GROUP, so wx joins them to the group of the radio button created
    // just before. A new group started between them would break the mutual exclusion.
    plateFollowerRadio = new wxRadioButton(this, kPlateFollowerId, wxGetTranslation("Plate follower"));
    pushPullRadio = new wxRadioButton(this, kPushPullId, wxGetTranslation("Push-Pull"));
    singleEndedRadio = new wxRadioButton(this, kSingleEndedId, wxGetTranslation("Single ended"));
    // Start with nothing visibly chosen; refreshFromRecord selects the record's circuit.
    noCircuitRadio->SetValue(true);
    for (wxRadioButton* radio : {plateFollowerRadio, pushPullRadio, singleEndedRadio})
        details->Add(radio, 0, kAll, 5);
    vppSlider = slider(this, kVppId, "VPP", 175, -1, 250, 50, 500, "%.0f Volt",
                       "The voltage, as delivered by the powersupply.");
    plateLoadSlider = slider(this, kPlateLoadId, "Plate load (Rp)", -1, 4, 250, 20, 300, "%.1f kOhm",
                             "For a triode, probably a resistor betwen VPP and the plate.\nFor a single ended pentode "
                             "probably a transformer between VPP and the plate.");
    attenuationSlider = slider(this, kAttenuationId, "Attenuation (Att)", -1, -1, -2, -48, 0, "%.2f dB",
                               "The resulting gain of this stage, considering any voltage\ndivision, resistor "
                               "ladders, splitting etc...");
    feedbackSlider = slider(this, kFeedbackId, "Plate to Grid feedback", 175, -1, -6, -48, 16, "%.0f dB",
                            "A (normalized) feedback between plate and grid");
    cathodeResistorSlider = slider(this, kCathodeResistorId, "Cathode resistor (Rk)", -1, 8, 1, 0, 80, "%.2f kOhm",
                                   "The cathode resistor affects the distortion curve and the gain of the stage.");
    for (ovxSlider* s : {vppSlider, plateLoadSlider, attenuationSlider, feedbackSlider, cathodeResistorSlider})
        details->Add(s, 0, wxEXPAND | kAll, 5);
    auto* capacitorRow = new wxBoxSizer(wxHORIZONTAL);
    details->Add(capacitorRow, 0, wxEXPAND | wxLEFT, 5);
    cathodeCapacitorCheck = check(kCathodeCapacitorCheckId, "");
    capacitorRow->Add(cathodeCapacitorCheck, 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    cathodeCapacitorSlider = slider(this, kCathodeCapacitorId, "Cathode capacitor (Ck)", 190, 12, 1, 0.001f, 50,
                                    "%.4f uFarad",
                                    "By using a cathode capacitor the stage yields a stronger high end.\nThis "
                                    "capacitor controls this 'high shelf' frequency.");
    // 190 pixels unless its caption and value need more: "Cathode capacitor (Ck)" and
    // "50.0000 uFarad" do, and would run into each other.
    cathodeCapacitorSlider->SetMinSize(wxSize(ovxTweakSliderWidthForTexts(*cathodeCapacitorSlider, 190), 16));
    cathodeCapacitorSlider->SetSize(cathodeCapacitorSlider->GetMinSize());
    capacitorRow->Add(cathodeCapacitorSlider, 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    gridResistorSlider = slider(this, kGridResistorId, "Grid resistor (Rg)", -1, 5, 1, 1, 1000, "%.2f kOhm",
                                "The grid resistor affects the 'miller frequency', i.e the total bandwidth of the "
                                "stage.");
    couplingSlider = slider(this, kCouplingId, "Coupling capacitor frequency (Co)", -1, 8, 25, 1, 750, "%.2f Hz",
                            "The decoupling capacitor removes the DC-offset from the tube\n stage. By selecting an "
                            "appropriate high pass frequency, certain \n dynamic aspects and frequency response can "
                            "be affected.");
    classSlider = slider(this, kClassId, "Class A", -1, -1, 0.75f, 0, 1, "Class B",
                         "This sets the bias voltage in such a way that the stage works in either Class A, B, AB "
                         "mode.");
    for (ovxSlider* s : {gridResistorSlider, couplingSlider, classSlider})
        details->Add(s, 0, wxEXPAND | kAll, 5);
    auto* biasRow = new wxBoxSizer(wxHORIZONTAL);
    details->Add(biasRow, 0, wxEXPAND | wxLEFT, 5);
    forceBiasCheck = check(kForceBiasId, "");
    biasRow->Add(forceBiasCheck, 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    biasVoltSlider = slider(this, kBiasVoltId, "Bias Volt", 190, -1, 5, -50, 50, "%.2f V",
                            "This sets the bias voltage by forcing it to this value. In some cases it is a physical "
                            "impossibility but is an easier way to fine tune quicker.\n\nPlease view results by "
                            "pressing \"Transfer function\" below.");
    // The same rule as for the cathode capacitor: at least 190 pixels, more if the caption and
    // value need it. The minimum is what the sizer respects; the size is set along with it.
    biasVoltSlider->SetMinSize(wxSize(ovxTweakSliderWidthForTexts(*biasVoltSlider, 190), 16));
    biasVoltSlider->SetSize(biasVoltSlider->GetMinSize());
    biasRow->Add(biasVoltSlider, 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    auto* plots = new wxGridSizer(2, 2, 0, 0);
    details->Add(plots, 0, wxEXPAND | kAll, 5);
    sineWaveButton = button(kSineWaveId, "Sine wave...");
    transientButton = button(kTransientId, "Transient...");
    transferButton = button(kTransferId, "Transfer...");
    bodeButton = button(kBodeId, "Bode...");
    for (wxButton* b : {sineWaveButton, transientButton, transferButton, bodeButton})
        plots->Add(b, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | kAll, 5);

    auto* right = new wxBoxSizer(wxVERTICAL);
    mainRow->Add(right, 0, wxEXPAND, 0);
    auto* tweaks = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, wxGetTranslation("Non-physical tweaks"),
                                                        wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
                                        wxVERTICAL);
    right->Add(tweaks, 0, wxEXPAND | kAll, 5);
    clipLimitSlider = slider(this, kClipLimitId, "Clip limit", 175, 3, 1, 1, 5, "%.1f",
                             "Hard clipping occurs in a tube when the signal is too strong. \nRaising the limit for "
                             "this clipping changes the tone of the \ndistortion for strong signals. \n\n(This limit "
                             "does NOT affect the tube saturation.)");
    clipSoftnessSlider = slider(this, kClipSoftnessId, "Clip softness", -1, 3, 1, 0, 1, "%.2f",
                                "This sets the \"softness\" in the clipping when a tube is being pushed over its "
                                "limits.\nZero softness is most physically realistic.");
    dynamicBiasSlider = slider(this, kDynamicBiasId, "Dynamic bias offset amount", -1, 3, 1, 0, 3, "%.2f",
                               "Cathode biased tubes usually offset the bias\nwhen the volume of the input signal "
                               "changes.\nThe effect is subtle but affects the total dynamics\nof the sound. A value "
                               "of \"1\" here represents the\nnormal case, \"0\" turns it off. A value over 1\nis "
                               "unlikely to occur in reality but adds a certain\n\"crunch\" to the sound.");
    biasShiftSlider = slider(this, kBiasShiftId, "Bias shift time constant", -1, 4, 25, 1, 200, "%.2f Hz",
                             "Used in conjunction with 'Dynamic bias offset'.\nIt defines the speed of which the bias "
                             "is offset.");
    // Mind the id: kHeadroomSliderId belongs to this slider, which edits cathodeTrebleBoost. The
    // headroom slider further down has kExtraHeadroomId.
    trebleBoostSlider = slider(this, kHeadroomSliderId, "Cathode biased treble boost", -1, -1, 1, 0, 2, "%.2f",
                               "The tubes internal plate resistance, plate resistor, the cathode resistor and and "
                               "cathode capacitor all act similar to a lowshelf filter. This always affects the low "
                               "end frequency response of the stage. Setting this parameter to 0 nullifies this "
                               "effect and setting it to 2, doubles it. In real-life this cannot be changed from "
                               "1.0.");
    biasAdjustSlider = slider(this, kBiasAdjustId, "Bias adjust", -1, -1, 0.75f, -5, 5, "%.2f V",
                              "Additional bias adjustment of triode input.");
    headroomSlider = slider(this, kExtraHeadroomId, "Extra input headroom", -1, -1, 0, -16, 16, "%.2f dB",
                            "Add some extra headroom to the stage at the expense of\ndistortion. (The stage becomes "
                            "more linear.)");
    for (ovxSlider* s : {clipLimitSlider, clipSoftnessSlider, dynamicBiasSlider, biasShiftSlider, trebleBoostSlider,
                         biasAdjustSlider, headroomSlider})
        tweaks->Add(s, 0, wxEXPAND | kAll, 5);
    picture = new ovxStaticBitmap(this, kPictureId, wxDefaultPosition, wxSize(200, 200), wxNO_BORDER);
    // A first picture until refreshFromRecord loads the one for the record's circuit.
    picture->setBitmapFile(kPictures[0]);
    picture->setHslModifiers("");
    right->Add(picture, 0, wxALIGN_CENTER_HORIZONTAL | kAll, 5);
    // Both readouts share wxID_STATIC with the captions, so they are reached through their
    // pointers and not by id.
    bypassReadout = new wxStaticText(this, wxID_STATIC, "...", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    millerReadout = new wxStaticText(this, wxID_STATIC, "...", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    right->Add(bypassReadout, 0, wxEXPAND | kAll, 5);
    right->Add(millerReadout, 0, wxEXPAND | kAll, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    right->Add(buttons, 0, wxALIGN_RIGHT | wxTOP, 5);
    applyButton = button(kApplyId, "Apply");
    buttons->Add(applyButton, 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    buttons->Add(ovxMakeTweakDoneButton(this, kDoneId), 0, wxALIGN_CENTER_VERTICAL | kAll, 5);
    disableCheck = check(kDisableId, "Disable circuit", wxALIGN_RIGHT);
    disableCheck->SetToolTip(wxGetTranslation("Checking this option completely disables this tube component."));
    right->Add(disableCheck, 0, wxALIGN_RIGHT | kAll, 5);
}

// Starts an editing session. The record is read once, here; later edits go to the working copy,
// and the record is next touched by Apply, Done or the close box. The record, the module and the
// stages must remain valid until the dialog has ended.
void TweakModuleTubeV2::set(ovxcTubeRecord* tubeRecord, Sn_miscCoreAccess* module, Sn_ovxcTube* const* tubes,
                            int count, int optionFlags)
{
    record = tubeRecord;
    bindModule(module);
    // The first stage answers the readouts even when none is to be applied (count 0).
    stageCount = 0;
    int held = 0;
    // Keeps up to two non-null stages, packed to the front. The first entry is read even for a
    // count of 0, so a non-null tubes must point to at least one element.
    for (int i = 0; i < std::max(count, 1) && held < 2 && tubes; ++i)
        if (tubes[i])
            stages[held++] = tubes[i];
    // With a count of 0 and one stage held this is 0: Apply is disabled, yet stages[0] still
    // answers the readouts. With a count of 2 and a null first entry one stage is held, and the
    // result is 1.
    stageCount = std::min(std::max(count, 0), held);
    options = optionFlags;
    // Record and rate are read under one lock, so the copy cannot be taken halfway through a
    // change made under the same lock. Without a record or a module the respective member keeps
    // its value.
    underModuleLock([&] {
        if (record)
            working = *record;
        if (module)
            moduleRate = module->getHostSampleRate();
    });
    // Links first: refreshFromRecord merely shows what the sliders are linked to.
    linkControls();
    refreshFromRecord();
}

// Ties the sliders to fields inside the member working. These addresses stay good when the whole
// record is assigned over, as OnTubeTypeSelected does with the defaults, so the links need not be
// made again; the sliders just have to be shown anew.
void TweakModuleTubeV2::linkControls()
{
    ovxcTubeRecord& r = working;
    const struct
    {
        ovxSlider* slider;
        ovxcRecordFloat* field;
    } links[] = {
        {biasVoltSlider, &r.fixedBias},
        {headroomSlider, &r.extraHeadroomDb},
        {plateLoadSlider, &r.plateLoad},
        {cathodeResistorSlider, &r.cathodeResistor},
        {cathodeCapacitorSlider, &r.cathodeCapacitor},
        {gridResistorSlider, &r.gridResistor},
        {feedbackSlider, &r.feedbackDb},
        {vppSlider, &r.supplyVoltage},
        {classSlider, &r.pushPullClass},
        {biasAdjustSlider, &r.biasAdjust},
        {biasShiftSlider, &r.biasShiftFrequency},
        {attenuationSlider, &r.attenuationDb},
        {clipLimitSlider, &r.clipLimit},
        {clipSoftnessSlider, &r.clipSoftness},
        {dynamicBiasSlider, &r.dynamicBiasAmount},
        {trebleBoostSlider, &r.cathodeTrebleBoost},
        {couplingSlider, &r.couplingFrequency},
    };
    // The feedback slider may have been destroyed by an earlier refresh, and its pointer is then
    // null.
    for (const auto& link : links)
        if (link.slider)
            linkPrivateSlider(link.slider, &link.field->value);
}

// Brings a slider up to date after its field was changed by something other than the slider. Null
// is accepted.
void TweakModuleTubeV2::bindControl(ovxSlider* slider, ovxcRecordFloat&)
{
    // The slider's link to its field of the working copy was made at set.
    if (slider)
        showLinked(slider);
}

// Decides whether Apply may configure the stages: there must be one to configure, the tube type
// must have a name, and the circuit must be one of the three offered. OnApplyClick asks again,
// because the button's state dates from the last refresh.
bool TweakModuleTubeV2::applicable() const
{
    const std::int32_t schematic = working.circuit;
    const bool knownCircuit = schematic == OVX_TUBE_PLATE_FOLLOWER || schematic == OVX_TUBE_PUSH_PULL ||
                              schematic == OVX_TUBE_SINGLE_ENDED;
    return stageCount > 0 && ovxcTubeTypeName(working.tubeType) && knownCircuit;
}

// Brings the controls in line with the working copy, including which of them make sense for the
// tube type and circuit. Run it after a change to either; it does not write to the copy. Several
// lines enable one control from the state of another, so the check box has to receive its value
// first.
void TweakModuleTubeV2::refreshFromRecord()
{
    ovxcTubeRecord& r = working;
    applyButton->Enable(applicable());
    const bool triode = ovxcTubeRecord::isTriode(r.tubeType);
    const std::int32_t schematic = r.circuit;
    const bool pushPull = schematic == OVX_TUBE_PUSH_PULL;

    // The old image is dropped before the circuit is looked at, so a circuit without a picture
    // shows an empty field and not the previous drawing. Setting the pointer to null also lets the
    // test after loading tell whether there is a new image.
    delete picture->image;
    picture->image = nullptr;
    if (schematic >= 0 && schematic < 4 && kPictures[schematic])
    {
        picture->setBitmapFile(kPictures[schematic]);
        if (picture->image)
            picture->image->drawBorder(wxColour(0, 0, 0));
    }
    // Outside the block above, so the removal of a picture is painted too.
    picture->refresh(true);

    disableCheck->SetValue(isOn(r.disabled));
    forceBiasCheck->Enable(!triode);
    forceBiasCheck->SetValue(isOn(r.fixedBiasOn));
    // Follows the check box, which was given the record's switch on the line before.
    biasVoltSlider->Enable(forceBiasCheck->GetValue());
    bindControl(biasVoltSlider, r.fixedBias);
    bindControl(headroomSlider, r.extraHeadroomDb);
    plateFollowerRadio->SetValue(schematic == OVX_TUBE_PLATE_FOLLOWER);
    plateFollowerRadio->Enable(triode);
    pushPullRadio->SetValue(pushPull);
    pushPullRadio->Enable(!triode);
    singleEndedRadio->SetValue(schematic == OVX_TUBE_SINGLE_ENDED);
    singleEndedRadio->Enable(!triode);
    // Setting the three buttons to false does not clear a group. For a circuit that is none of
    // them, the hidden button has to take the selection.
    if (schematic != OVX_TUBE_PLATE_FOLLOWER && !pushPull && schematic != OVX_TUBE_SINGLE_ENDED)
        noCircuitRadio->SetValue(true);
    // The record stores the absence of the capacitor while the box shows its presence, hence the
    // negation here and in OnCathodeCapacitorClick.
    cathodeCapacitorCheck->SetValue(!isOn(r.noCathodeCapacitor));
    cathodeCapacitorSlider->Enable(cathodeCapacitorCheck->GetValue());

    // The slider stays linked to its field: the new range holds only what it shows.
    plateLoadSlider->setRange(triode ? 20.0f : 0.5f, triode ? 500.0f : 10.0f, false);
    // Shown after the range has changed, so the knob is placed on the new scale: 20 to 500 for a
    // triode, 0.5 to 10 otherwise. The same field serves both, as the plate resistor or as the
    // transformer's impedance, and the label says which.
    bindControl(plateLoadSlider, r.plateLoad);
    plateLoadSlider->setLabel(triode ? "Plate load (Rp)" : "Transformer impedance (Z)");
    bindControl(cathodeResistorSlider, r.cathodeResistor);
    bindControl(cathodeCapacitorSlider, r.cathodeCapacitor);
    bindControl(gridResistorSlider, r.gridResistor);
    // The feedback slider stays if the opener asked for it. Otherwise the first refresh destroys
    // it and sets the pointer to null; later refreshes then pass both branches by, and
    // linkControls skips it.
    if (feedbackSlider && (options & kKeepFeedback))
        bindControl(feedbackSlider, r.feedbackDb);
    else if (feedbackSlider)
    {
        feedbackSlider->Destroy();
        feedbackSlider = nullptr;
    }
    bindControl(vppSlider, r.supplyVoltage);
    classSlider->Enable(pushPull);
    bindControl(classSlider, r.pushPullClass);
    biasAdjustSlider->Enable(triode);
    bindControl(biasAdjustSlider, r.biasAdjust);
    biasShiftSlider->Enable(triode);
    bindControl(biasShiftSlider, r.biasShiftFrequency);
    bindControl(attenuationSlider, r.attenuationDb);
    const std::int32_t character = r.character;
    // A character outside the table shows as no selection. storeCharacter then leaves the number
    // in the copy as it was, so opening and closing the dialog does not alter it.
    characterChoice->SetSelection(character >= 0 && character < ovxcTubeCharacterCount ? character : wxNOT_FOUND);
    clipLimitSlider->Enable(!pushPull);
    bindControl(clipLimitSlider, r.clipLimit);
    bindControl(clipSoftnessSlider, r.clipSoftness);
    bindControl(dynamicBiasSlider, r.dynamicBiasAmount);
    dynamicBiasSlider->Enable(!pushPull);
    bindControl(trebleBoostSlider, r.cathodeTrebleBoost);
    // Needs the capacitor and a circuit other than push-pull. OnCathodeCapacitorClick applies the
    // same rule, and the two must stay in step.
    trebleBoostSlider->Enable(!pushPull && cathodeCapacitorCheck->GetValue());
    bindControl(couplingSlider, r.couplingFrequency);
    // Asks the running stage, which fits right after set. When the copy has moved away from the
    // stage, refreshForNewStage overwrites both readouts.
    showBypassFrequency(true);
    showMillerFrequency(true);

    // Rebuilt from scratch, with the types of the current kind alone: a triode record lists
    // triodes, another record the rest. Because some ids are skipped, an item's position is not
    // its id, and the id goes along as client data. A type that is not listed leaves the choice
    // without a selection.
    tubeTypeChoice->Clear();
    for (int id = 0; id < kListedTypes; ++id)
    {
        if (ovxcTubeRecord::isTriode(id) != triode)
            continue;
        const int item = tubeTypeChoice->Append(ovxcTubeTypeName(id), reinterpret_cast<void*>(static_cast<intptr_t>(id)));
        if (id == r.tubeType)
            tubeTypeChoice->SetSelection(item);
    }
    // The feedback slider may have gone and the plate load caption may have changed, so the dialog
    // is fitted to its content again.
    Fit();
    Layout();
}

void TweakModuleTubeV2::refreshForNewStage()
{
    refreshFromRecord();
    showBypassFrequency(false);
    showMillerFrequency(false);
}

// The negated test catches NaN as well as negative values, which a plain hz < 0 would not do for
// NaN. Exactly 20000 is still printed as a number. The frequency is cut, not rounded: 85.7 Hz and
// -3.04 dB read "85 Hz (-3.0 dB)".
wxString TweakModuleTubeV2::bypassText(float hz, float db)
{
    if (!(hz >= 0.0f))
        return "Bypass cut frequency: N/A";
    if (hz > 20000.0f)
        return "Bypass cut frequency: > 20 kHz";
    return wxString::Format("Bypass cut frequency: %d Hz (%.1f dB)", static_cast<int>(hz), static_cast<double>(db));
}

// Same limits as bypassText: NaN and negative values give "N/A", and a fraction of a hertz is cut
// off.
wxString TweakModuleTubeV2::millerText(float hz)
{
    if (!(hz >= 0.0f))
        return "Miller frequency: N/A";
    if (hz > 20000.0f)
        return "Miller frequency: > 20 kHz";
    return wxString::Format("Miller frequency: %d Hz", static_cast<int>(hz));
}

// The text is built while the lock is held, because the stage can be reconfigured under it; the
// caller sets the label after the lock is released. Without a stage the unknown text is returned.
wxString TweakModuleTubeV2::askStage(const std::function<wxString(Sn_ovxcTube&)>& text, const char* unknown)
{
    wxString answer = unknown;
    if (stages[0])
        underModuleLock([&] { answer = text(*stages[0]); });
    return answer;
}

void TweakModuleTubeV2::showBypassFrequency(bool valid)
{
    constexpr const char* kUnknown = "Bypass cut frequency: ??";
    const wxString text = valid ? askStage([](Sn_ovxcTube& stage) {
        return bypassText(stage.getBypassCutFrequency(), stage.getBypassGainDb());
    }, kUnknown) : wxString(kUnknown);
    bypassReadout->Enable(text != kUnknown);
    bypassReadout->SetLabel(text);
}

void TweakModuleTubeV2::showMillerFrequency(bool valid)
{
    constexpr const char* kUnknown = "Miller frequency: ??";
    const wxString text =
        valid ? askStage([](Sn_ovxcTube& stage) { return millerText(stage.getMillerFrequency()); }, kUnknown)
              : wxString(kUnknown);
    millerReadout->Enable(text != kUnknown);
    millerReadout->SetLabel(text);
}

// The character choice has neither a link nor an event handler, so its value reaches the working
// copy through this call. Without a selection the copy keeps the character it has.
bool TweakModuleTubeV2::storeCharacter()
{
    const int selection = characterChoice->GetSelection();
    if (selection != wxNOT_FOUND)
        working.character = selection;
    return true;
}

// Copies the whole record in one locked step, so other users of the lock do not see a mix of old
// and new fields. It does not set the stages up again; OnApplyClick does that.
void TweakModuleTubeV2::writeBack()
{
    if (record)
        underModuleLock([&] { *record = working; });
}

void TweakModuleTubeV2::OnTubeTypeSelected(wxCommandEvent&)
{
    const int item = tubeTypeChoice->GetSelection();
    if (item == wxNOT_FOUND)
        return;
    // The id comes from the client data, as the list leaves out the types of the other kind.
    const auto id = static_cast<std::int32_t>(reinterpret_cast<intptr_t>(tubeTypeChoice->GetClientData(item)));
    ovxcTubeRecord defaults;
    // The stage's family fills the defaults; without a stage to ask, the record's own family.
    const bool filled = stages[0] && underModuleLock([&] { stages[0]->setDefaultRecord(id, &defaults); });
    if (!filled)
        ovxcFillTubeDefaults(working.modelVersion >= ovxcTubeRecord::kModelVersion35 ? ovxcTubeFamily::v35
                                                                                      : ovxcTubeFamily::v3,
                             id, defaults);
    // Needed for the branch that loads the internals alone, which copies eight model parameters
    // and leaves circuit, loads and voltages as the user set them. The other branch replaces the
    // whole copy with the defaults.
    working.tubeType = id;
    if (onlyInternalsCheck->GetValue())
    {
        working.mu = defaults.mu;
        working.ex = defaults.ex;
        working.kg1 = defaults.kg1;
        working.kp = defaults.kp;
        working.kvb = defaults.kvb;
        working.plateResistance = defaults.plateResistance;
        working.gridCathodeCapacitance = defaults.gridCathodeCapacitance;
        working.gridPlateCapacitance = defaults.gridPlateCapacitance;
    }
    else
        working = defaults;
    refreshForNewStage();
}

void TweakModuleTubeV2::OnEditInternalsClick(wxCommandEvent&)
{
    Tubeinternalproperties internals(this, Tubeinternalproperties::kDialogId,
                                     wxGetTranslation(Tubeinternalproperties::kCaption), wxDefaultPosition,
                                     wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    // The dialog is given the working copy itself, not the record, so its edits reach the engine
    // no sooner than the others do.
    internals.setTubeRecord(&working);
    internals.ShowModal();
    // Done however the dialog was closed: the internals may have changed, and the stage has not
    // been told.
    showBypassFrequency(false);
    showMillerFrequency(false);
}

void TweakModuleTubeV2::OnPlateFollowerSelected(wxCommandEvent&)
{
    working.circuit = OVX_TUBE_PLATE_FOLLOWER;
    refreshForNewStage();
}

// The factor applies to a change from single ended alone, so the old circuit is tested before the
// new one is stored. A load of 4 kOhm becomes 1; clicking Push-Pull again leaves it there, since
// the circuit is push-pull by then.
void TweakModuleTubeV2::OnPushPullSelected(wxCommandEvent&)
{
    // One tube of a pair sees a quarter of the transformer's primary impedance.
    if (working.circuit == OVX_TUBE_SINGLE_ENDED)
        working.plateLoad = ovxCheckedRecordFloat(working.plateLoad) * 0.25f;
    working.circuit = OVX_TUBE_PUSH_PULL;
    refreshForNewStage();
}

void TweakModuleTubeV2::OnSingleEndedSelected(wxCommandEvent&)
{
    // The inverse of the step in OnPushPullSelected: 1 kOhm goes back to 4. Tested before the
    // circuit is overwritten, for the same reason.
    if (working.circuit == OVX_TUBE_PUSH_PULL)
        working.plateLoad = ovxCheckedRecordFloat(working.plateLoad) * 4.0f;
    working.circuit = OVX_TUBE_SINGLE_ENDED;
    refreshForNewStage();
}

// The slider has changed the copy, not the running stage, so the frequency on display no longer
// belongs to the settings. Asking the stage now would return the old figure.
void TweakModuleTubeV2::OnBypassSliderScroll(wxScrollEvent&)
{
    showBypassFrequency(false);
}

void TweakModuleTubeV2::OnMillerSliderScroll(wxScrollEvent&)
{
    showMillerFrequency(false);
}

void TweakModuleTubeV2::OnCathodeCapacitorClick(wxCommandEvent&)
{
    const bool bypassed = cathodeCapacitorCheck->GetValue();
    setSwitch(working.noCathodeCapacitor, !bypassed);
    cathodeCapacitorSlider->Enable(bypassed);
    // Repeats the rule of refreshFromRecord, since this handler updates its few controls without a
    // full refresh.
    trebleBoostSlider->Enable(bypassed && working.circuit != OVX_TUBE_PUSH_PULL);
    showBypassFrequency(false);
}

void TweakModuleTubeV2::OnForceBiasClick(wxCommandEvent&)
{
    setSwitch(working.fixedBiasOn, forceBiasCheck->GetValue());
    // The slider is merely disabled. The voltage stays in the copy and is there again when the box
    // is checked.
    biasVoltSlider->Enable(forceBiasCheck->GetValue());
}

void TweakModuleTubeV2::OnDisableCircuitClick(wxCommandEvent&)
{
    setSwitch(working.disabled, disableCheck->GetValue());
}

// Makes the edits audible without closing the dialog. The record is written first, then the module
// is taken down and prepared again, so that it picks the record up; both happen inside one
// section. Afterwards the readouts can be asked anew, for stage and copy agree again.
void TweakModuleTubeV2::OnApplyClick(wxCommandEvent&)
{
    // A type or circuit the stages do not know waits for the user's choice.
    if (!applicable())
        return;
    // Before the copy is handed over, or a newly chosen character would be left out.
    storeCharacter();
    Sn_miscCoreAccess* module = boundModule();
    // The module sets its stages up from its records as it does at every preparation: at its own
    // rate (twice the host's for oversampled stages), pairs joined, derived gains computed.
    const bool present = underModuleSection([&] {
        if (record)
            *record = working;
        if (module)
        {
            module->unprepare();
            module->prepare();
            // Read again after the preparation, as the plots take their rate from it.
            moduleRate = module->getHostSampleRate();
            return;
        }
        // Without a module nobody else sets the stages up, so they are configured here, at the
        // fixed rate of the Bode plot. They read the record when there is one, already updated
        // above, and otherwise the copy.
        for (int i = 0; i < stageCount; ++i)
            stages[i]->configure(kTubeBodeRate, record ? record : &working);
    });
    showBypassFrequency(present);
    showMillerFrequency(present);
}

// Saves the edits and ends the dialog. The stages are not prepared here, so a change that was not
// applied is in the record but not yet in the running stage.
void TweakModuleTubeV2::OnDoneClick(wxCommandEvent&)
{
    storeCharacter();
    writeBack();
    endEditing(0);
}

// The event is not skipped: endEditing ends the dialog in place of the default handling. The
// result differs from that of Done, although both save.
void TweakModuleTubeV2::OnCloseWindow(wxCloseEvent&)
{
    // The close box keeps what was edited, the character choice too, as Done does.
    storeCharacter();
    writeBack();
    endEditing(wxID_CANCEL);
}

// Falls back to the Bode rate while no positive rate is known, for instance when the editor was
// opened without a module.
float TweakModuleTubeV2::plotSampleRate() const
{
    return moduleRate > 0.0f ? moduleRate : kTubeBodeRate;
}

// The plots measure private stages built from the edited record: the module, its stages and the
// engine are left alone, so the audio keeps playing while a plot runs.
void TweakModuleTubeV2::OnBodeClick(wxCommandEvent&)
{
    storeCharacter();
    const ovxTubeBodeSetup setup = ovxTubeBodeSetupFor(working);
    ovxBodeFlogger<double, 1> logger;
    // Stays false when the sweep is cancelled, and then no plot window opens.
    bool finished = false;
    {
        // The block ends the busy cursor and the progress dialog before the result is shown;
        // otherwise both would still be there behind the plot window.
        wxBusyCursor busy;
        // The sweep takes seconds: it reports its progress and can be cancelled.
        wxGenericProgressDialog progress(wxGetTranslation("Bode"), wxGetTranslation("Sweeping the tube stage..."),
                                         kTubeBodeSteps, this, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE);
        finished = ovxRunTubeBode(working, ovxControl::isKeyDown(WXK_SHIFT), logger, [&](int done, int) {
            if (bodeProgressWatcher)
                bodeProgressWatcher(progress, done);
            // Update returns false once the user has pressed Cancel. Returned from the callback,
            // that tells the sweep to stop.
            return progress.Update(done);
        });
    }
    if (finished)
        logger.show(this, kTubeBodeRate, ovxTubePlotTitle(working, setup.title));
}

void TweakModuleTubeV2::OnTransferClick(wxCommandEvent&)
{
    storeCharacter();
    const ovxTubeTransferPlot plot = ovxTubeTransferPlotFor(working, plotSampleRate());
    ovxAutoGraph window(this, wxID_ANY, "Tube transfer function", wxDefaultPosition, wxSize(400, 300),
                        wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    for (const ovxPlotMarker& marker : plot.markers)
        window.addMarker(marker.x, marker.y, marker.text, false, marker.kind);
    // With an empty table there is no curve, and taking its data would be pointless; the window
    // still opens with whatever markers there are.
    if (!plot.table.empty())
        window.plot(plot.table.data(), static_cast<int>(plot.table.size()), plot.xLow, plot.xHigh, nullptr, -1.0f,
                    plot.unitY, wxString(), "V");
    window.ShowModal();
}

// Works for a window type with this constructor and a set that takes a module and a stage runner.
// A null module is passed, so the window has to measure the runner alone.
template <typename tWINDOW>
void TweakModuleTubeV2::showStageMeasurement(const char* caption)
{
    tWINDOW window(this, wxID_ANY, ovxTubePlotTitle(working, caption), wxDefaultPosition, wxSize(400, 300),
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    // The stage carries its rate, read here under the module's lock: the window reads no module.
    const std::unique_ptr<ovxTubeStageRunner> stage = ovxMakeTubeStageRunner(working, plotSampleRate());
    // The window keeps the bare pointer, and its Refresh button measures the same runner again.
    // The runner must therefore live until ShowModal has returned, which the unique_ptr in this
    // scope ensures.
    window.set(nullptr, stage.get());
    window.ShowModal();
}

void TweakModuleTubeV2::OnTransientClick(wxCommandEvent&)
{
    showStageMeasurement<TweakModuleTransient>("Transient response");
}

void TweakModuleTubeV2::OnSineWaveClick(wxCommandEvent&)
{
    showStageMeasurement<TweakModuleOscilloscope>("Sine wave response");
}

// Runs the editor for one stage and returns when it is closed. By then the record holds the edits,
// whether the dialog was left by Done or by the close box, so the caller cannot treat the close
// box as a way to discard them.
void ovxOpenTubeEditor(wxWindow* parent, const wxString& caption, ovxcTubeRecord* record, Sn_miscCoreAccess* module,
                       Sn_ovxcTube* stage, int options)
{
    TweakModuleTubeV2 editor(parent, wxID_ANY, caption, wxDefaultPosition, wxSize(400, 300),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    editor.set(record, module, stage, 1, options);
    editor.ShowModal();
}
