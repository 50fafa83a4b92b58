/*
 * Builds a panel that ties three value controls to the bass, middle and treble parameters and
 * opens a modal editor on the module's tone-stack record when its push button is pressed.
 */
#include "utl_tonestack_gui.h"

#include "TweakModuleTonestack.h"
#include "ovxPushButton.h"
#include "utl_tonestack.h"

utl_tonestack_gui::utl_tonestack_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "utl_tonestack_background.jpg", "IDS_UTL_TONESTACK_GUI",
                   {
                       {"IDS_BASS", ovxGuiKind::Value, OVX_PARAM_TONESTACK_BASS},
                       {"IDS_MID", ovxGuiKind::Value, OVX_PARAM_TONESTACK_MIDDLE},
                       {"IDS_TREBLE", ovxGuiKind::Value, OVX_PARAM_TONESTACK_TREBLE},
                   })
{
}

void utl_tonestack_gui::adaptFace()
{
    // A face without this control leaves key null, so nothing is bound and the knobs still work.
    // Binding by the key's id keeps other buttons' events out of OnEditor.
    if (auto* key = findControl<ovxPushButton>("IDS_TONESTACK"))
        Bind(wxEVT_BUTTON, &utl_tonestack_gui::OnEditor, this, key->GetId());
}

void utl_tonestack_gui::OnEditor(wxCommandEvent&)
{
    TweakModuleTonestack editor(this, wxID_ANY, "Tonestack", wxDefaultPosition, wxSize(400, 300),
                                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    runModelEditor(editor, &Sn_miscCoreAccess::attachTonestackEditor);
}
