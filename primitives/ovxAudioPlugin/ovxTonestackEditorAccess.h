#pragma once
// The tone-stack editor as a module sees it. A module's attachTonestackEditor is handed a window;
// when that window is the tone-stack editor, the module gives it its tone-stack record, and the
// editor writes the chosen circuit into it (under the module's engine lock) when it closes. The
// module builds the circuit when it is prepared again, which the editor's opener then asks for.
//
//   void attachTonestackEditor(wxWindow* page) override
//   {
//       if (auto* editor = ovxSpeakerModelEditorOf<ovxTonestackEditorAccess>(page))
//           editor->set(&m_preset.toneStack, this);
//   }
//
// GUI thread only.

#include "ovxSpeakerModelEditors.h"

struct ovxcTonestackRecord;
class Sn_miscCoreAccess;

class ovxTonestackEditorAccess
{
public:
    // Shows the record's circuit; module (or none) guards the record with its engine lock.
    virtual void set(ovxcTonestackRecord* record, Sn_miscCoreAccess* module) = 0;

protected:
    virtual ~ovxTonestackEditorAccess() = default;
};
