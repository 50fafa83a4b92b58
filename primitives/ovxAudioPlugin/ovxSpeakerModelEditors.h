#pragma once
// The speaker model's three editors as the speaker module sees them. The cabinet size, speakers and
// microphone dialogs (a GUI layer of their own) derive from these; the module's attach operations
// bind its records to the window they are handed when it is one of them, and do nothing otherwise,
// so the module never needs a window library.
//
// Each editor works on its own copy of what it shows (its controls) and writes the edit into the
// bound record when it closes, under the engine lock of the module it was bound for: a preset read
// or a preparation on another thread never sees a record half written. The module takes the edit
// over when it is prepared again, which the opener does after the dialog has closed.
//
// GUI thread only.

#include "Sn_miscCoreAccess.h"

#include <wx/window.h>

#include <cstdint>

struct cabinetBoxRecord;
struct mikingRecord;

class ovxCabinetBoxEditor
{
public:
    // Shows the record's width, height and depth (metres) in inches; "Done" writes the three back,
    // closing the dialog any other way leaves the record as it is. module: whose engine lock guards
    // the record (none: the record is the caller's alone).
    virtual void setStruct(cabinetBoxRecord* record, Sn_miscCoreAccess* module) = 0;

protected:
    virtual ~ovxCabinetBoxEditor() = default;
};

class ovxSpeakersEditor
{
public:
    // Shows the cabinet's speaker count and the speaker type index (a position in the editor's list
    // of speakers); both are written back when the dialog closes, by "Done" or its close box.
    virtual void setStruct(cabinetBoxRecord* cabinet, std::int32_t* speakerType, Sn_miscCoreAccess* module) = 0;

protected:
    virtual ~ovxSpeakersEditor() = default;
};

class ovxMikingEditor
{
public:
    // Shows the microphone record (model or none, distance, cone position, angle); written back when
    // the dialog closes, by "Apply" or its close box.
    virtual void setStruct(mikingRecord* record, Sn_miscCoreAccess* module) = 0;

protected:
    virtual ~ovxMikingEditor() = default;
};

// The editor behind a window handed to a module, or null when the window is not one. The cast goes
// through wxObject, whose type information the base library holds, so a module that asks links no
// window library.
template <typename tEDITOR>
tEDITOR* ovxSpeakerModelEditorOf(wxWindow* window)
{
    return window ? dynamic_cast<tEDITOR*>(static_cast<wxObject*>(window)) : nullptr;
}

