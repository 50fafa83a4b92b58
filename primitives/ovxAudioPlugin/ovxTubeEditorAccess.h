#pragma once
// The tube stage editor as a module sees it. A module's attachTubeEditor is handed a window; when
// that window is the tube editor, the module gives it the record and face of one of its tube
// stages, and the editor writes its edits into the record under the module's engine lock at Apply,
// Done and close. Apply has the module prepared again, so the stage takes the record the way the
// module sets it up (its rate, its pairing).
//
//   void attachTubeEditor(wxWindow* page) override
//   {
//       if (auto* editor = ovxSpeakerModelEditorOf<ovxTubeEditorAccess>(page))
//           editor->set(&m_preset.tube, this, m_stage.get(), 1, 1);
//   }
//
// GUI thread only.

#include "ovxSpeakerModelEditors.h"

struct ovxcTubeRecord;
class Sn_miscCoreAccess;
class Sn_ovxcTube;

class ovxTubeEditorAccess
{
public:
    // Edits record for stage (count stages; 0 leaves Apply disabled), which runs in module;
    // options bit 0 keeps the plate-to-grid feedback slider.
    virtual void set(ovxcTubeRecord* record, Sn_miscCoreAccess* module, Sn_ovxcTube* stage, int count,
                     int options) = 0;

protected:
    virtual ~ovxTubeEditorAccess() = default;
};
