#pragma once
// The speaker model's panel: bass, treble and the two stress values (each change restarts the
// engine's fade-in from silence), and three buttons that open the model's editors for the cabinet
// box, the speakers and the microphone. The speakers button shows how many cones the cabinet holds,
// the microphone button which microphone listens, the cabinet button's tip the box's size.
//
// A button opens its editor modally over the panel (TweakModuleCabinetBox, TweakModuleSpeakers,
// TweakModuleMiking), bound to the module's records by the module's attach operation; however the
// editor was closed, the module is then prepared again from the edited model and the panel reflects it.

#include "ovxModuleGui.h"

class speaker_01_gui : public ovxModuleGui
{
public:
    speaker_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void OnReflectPresetOnGUI() override;

    // The skin types of the two model buttons.
    static int speakersType(int speakerCount);
    static int microphoneType(int model, bool inUse);
    // The cabinet button's tip for a box of these sizes in centimetres.
    static wxString cabinetTip(float widthCm, float heightCm, float depthCm);

    void OnButtonCabinet(wxCommandEvent& event);
    void OnButtonSpeakers(wxCommandEvent& event);
    void OnButtonMicrophone(wxCommandEvent& event);

protected:
    void adaptFace() override;
    void afterChange(const ovxGuiControl& row) override;

private:
    // Runs an editor of class tEDITOR titled title, bound by the module's attach operation.
    template <typename tEDITOR>
    void openEditor(const char* title, void (Sn_miscCoreAccess::*attach)(wxWindow*));
};
