#pragma once
// How the engine shows the MIDI map dialog without linking a window library: the editor layer
// registers a factory for the dialog, which the engine runs modally while MIDI goes to it.

#include "ovxEditorAccess.h"
#include "ovxStockParameters.h"

#include <functional>

class wxWindow;
class Sn_miscNativeAccess;

class ovxMidiMapDialogAccess : public ovxMidiLearnAccess
{
public:
    // GUI thread: lists the engine's parameter map; (modulePosition, parameterId) preselects an
    // entry, (-1, -1) none.
    virtual void fillList(Sn_miscNativeAccess* engine, int modulePosition, int parameterId) = 0;
    // GUI thread: shows the dialog modally and returns when the user has closed it.
    virtual int showModal() = 0;
    // GUI thread: deletes the dialog at the GUI thread's next idle time, so that a MIDI thread
    // that read the dialog pointer just before the engine cleared it still reaches a live object.
    virtual void destroyLater() = 0;
};

// Makes the dialog "MIDI map" (window id 10000, 512 x 300 pixels) over parent; null when it cannot.
using ovxMidiMapDialogFactory = std::function<ovxMidiMapDialogAccess*(wxWindow* parent)>;
void ovxSetMidiMapDialogFactory(ovxMidiMapDialogFactory factory);
ovxMidiMapDialogFactory ovxGetMidiMapDialogFactory();

// Whether a MIDI controller mapped to a parameter of this description moves it: a float follows the
// controller over its range and a switch flips at every message. An integer (a choice by number, such
// as a filter type) has no scaling, so a controller mapped to it would never move it.
inline bool ovxControllerDrives(const STOCK_PARAMETER& record)
{
    return ovxHasMappableRange(record) && (record.iType == OVX_PARAM_FLOAT || record.iType == OVX_PARAM_BOOL);
}

// Any thread. The built-in description of an id, as every engine's table holds it (without its
// automation index); the empty description for an id outside the table.
const STOCK_PARAMETER& ovxBuiltInStockParameter(int id);

// Under the engine lock, on a module whose stored settings were just read. Every parameter the
// module answers whose value lies outside its built-in range (or is not a number) is set to the
// nearer end of that range, with a trace row each; values inside the range are left untouched.
// A parameter the table gives no range is held to the ends of the module's own knob, and the
// fields of the records the module declares (ovxStoredRecords.h) to the ends of their editors'
// controls (or the module's own value, where it lies beyond). Answers how many were set. Settings
// a control or an editor wrote are inside their ranges and load unchanged.
class Sn_miscCoreAccess;
int ovxHoldToStockRanges(Sn_miscCoreAccess& module);
