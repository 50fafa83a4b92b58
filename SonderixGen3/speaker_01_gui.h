#pragma once
// The speaker model's panel: bass, treble and the two stress values (each change restarts the
// engine's fade-in from silence), and three buttons that open the model's editors for the cabinet
// box, the speakers and the microphone. The speakers button shows how many cones the cabinet holds,
// the microphone button which microphone listens, the cabinet button's tip the box's size.
//
// The editors are dialogs of their own, installed with setEditorRunner; while none is installed the
// three buttons show the model but are not live.

#include "ovxModuleGui.h"

#include <functional>

class speaker_01_gui : public ovxModuleGui
{
public:
    enum class Editor
    {
        CabinetBox,
        Speakers,
        Microphone,
    };
    // Shows an editor modally over the panel (parent), its title as given; the runner binds it to
    // the module's records (the module's attach operations) and returns when it closed.
    using EditorRunner = std::function<void(wxWindow* parent, Sn_miscCoreAccess* module, Editor editor,
                                            const wxString& title)>;
    static EditorRunner setEditorRunner(EditorRunner runner);

    speaker_01_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    void OnReflectPresetOnGUI() override;
    void doEnableDisableAllControls() override;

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
    void openEditor(Editor editor, const char* title);
};
