/*
 * Lays out the panel from a table of four value rows and adds three buttons that the table does
 * not cover. These are bound by hand in adaptFace and painted by OnReflectPresetOnGUI, which reads
 * parameters 251 to 256 and picks each button's skin type or tip from them. A click goes through
 * openEditor, which runs an editor and, when runModelEditor answers true, reflects the panel again
 * so that the buttons follow the edited model.
 */
#include "speaker_01_gui.h"

#include "Sn_miscCoreAccess.h"
#include "Sn_miscNativeAccess.h"
#include "TweakModuleCabinetBox.h"
#include "TweakModuleMiking.h"
#include "TweakModuleSpeakers.h"
#include "ovxControl.h"
#include "ovxSkinText.h"

#include <wx/intl.h>
#include <wx/xrc/xmlres.h>

namespace
{
constexpr int kTypeA = 173;
constexpr int kTypeB = 174;
constexpr int kSpeakerCount = 251;
constexpr int kMicrophoneModel = 252;
constexpr int kMicrophoneInUse = 253;
constexpr int kWidth = 254;
constexpr int kHeight = 255;
constexpr int kDepth = 256;
constexpr int kEditorId = 10014;
}   // namespace

speaker_01_gui::speaker_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                               const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "speaker_01_background.jpg", "IDS_SPEAKER_01_GUI",
                   {
                       {"IDS_BASS", ovxGuiKind::Value, 150},
                       {"IDS_TREBLE", ovxGuiKind::Value, 152},
                       {"IDS_TYPE_A", ovxGuiKind::Value, kTypeA},
                       {"IDS_TYPE_B", ovxGuiKind::Value, kTypeB},
                   })
{
}

// A count other than 2 or 4, zero included, gets the type 31.
int speaker_01_gui::speakersType(int speakerCount)
{
    return speakerCount == 4 ? 33 : speakerCount == 2 ? 32 : 31;
}

// Without a microphone in use the type is 40 whatever the model; otherwise the models follow on
// from 41, so model 3 gives 44.
int speaker_01_gui::microphoneType(int model, bool inUse)
{
    return inUse ? 41 + model : 40;
}

wxString speaker_01_gui::cabinetTip(float widthCm, float heightCm, float depthCm)
{
    // 2.56 cm to the inch, as the cabinet box editor counts.
    return wxString::Format("Push to set size of cabinet. Current size:\n\nWidth: %.1f\"\nHeight: %.1f\"\nDepth: %.1f\"",
                            widthCm / 2.56f, heightCm / 2.56f, depthCm / 2.56f);
}

void speaker_01_gui::adaptFace()
{
    // Bound on the panel, not on the buttons: a button's command event travels up to its parent,
    // and the id tells which one was pressed.
    Bind(wxEVT_BUTTON, &speaker_01_gui::OnButtonCabinet, this, wxXmlResource::GetXRCID("IDS_CABINET"));
    Bind(wxEVT_BUTTON, &speaker_01_gui::OnButtonSpeakers, this, wxXmlResource::GetXRCID("IDS_SPEAKERS"));
    Bind(wxEVT_BUTTON, &speaker_01_gui::OnButtonMicrophone, this, wxXmlResource::GetXRCID("IDS_MICROPHONE"));
}

void speaker_01_gui::OnReflectPresetOnGUI()
{
    // The cast gives null both for a control the skin does not hold and for one of another class,
    // so each use below tests its pointer.
    auto* cabinet = dynamic_cast<ovxControl*>(FindWindow(wxXmlResource::GetXRCID("IDS_CABINET")));
    auto* speakers = dynamic_cast<ovxControl*>(FindWindow(wxXmlResource::GetXRCID("IDS_SPEAKERS")));
    auto* microphone = dynamic_cast<ovxControl*>(FindWindow(wxXmlResource::GetXRCID("IDS_MICROPHONE")));
    int count = 0;
    // When the read fails the button keeps its type, and setType runs only for a type that
    // differs.
    if (speakers && getParamInt(kSpeakerCount, &count) && speakers->type != speakersType(count))
        speakers->setType(speakersType(count));
    int model = 0;
    bool inUse = false;
    if (microphone && getParamInt(kMicrophoneModel, &model) && getParamBool(kMicrophoneInUse, &inUse) &&
        microphone->type != microphoneType(model, inUse))
        microphone->setType(microphoneType(model, inUse));
    float width = 0.0f, height = 0.0f, depth = 0.0f;
    // The tip changes only when all three sizes were read; otherwise the zeros above could show up
    // in it.
    if (cabinet && getParamFloat(kWidth, &width) && getParamFloat(kHeight, &height) && getParamFloat(kDepth, &depth))
        cabinet->setToolTip(ovxLiteralFormat(cabinetTip(width, height, depth)), false);
    for (ovxControl* c : {cabinet, speakers, microphone})
        if (c)
            c->refresh(false);
    ovxModuleGui::OnReflectPresetOnGUI();
}

void speaker_01_gui::afterChange(const ovxGuiControl& row)
{
    // A changed stress value restarts the engine's output fade-in from silence.
    if (row.id == kTypeA || row.id == kTypeB)
        restartFadeIn();
}

void speaker_01_gui::OnButtonCabinet(wxCommandEvent&)
{
    openEditor<TweakModuleCabinetBox>("Cabinet dimensions", &Sn_miscCoreAccess::attachCabinetBoxEditor);
}

void speaker_01_gui::OnButtonSpeakers(wxCommandEvent&)
{
    openEditor<TweakModuleSpeakers>("Speakers", &Sn_miscCoreAccess::attachSpeakersEditor);
}

void speaker_01_gui::OnButtonMicrophone(wxCommandEvent&)
{
    openEditor<TweakModuleMiking>("Microphone", &Sn_miscCoreAccess::attachMikingEditor);
}

template <typename tEDITOR>
void speaker_01_gui::openEditor(const char* title, void (Sn_miscCoreAccess::*attach)(wxWindow*))
{
    // The editor lives on the stack and is destroyed on return, after the panel has been
    // reflected.
    tEDITOR editor(this, kEditorId, wxGetTranslation(title), wxDefaultPosition, wxSize(400, 300),
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    if (runModelEditor(editor, attach))
        OnReflectPresetOnGUI();
}
