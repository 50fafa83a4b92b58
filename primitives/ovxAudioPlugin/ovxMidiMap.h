#pragma once
// How the engine shows the MIDI map dialog without linking a window library: the editor layer
// registers a factory for the dialog, which the engine runs modally while MIDI goes to it.

#include "ovxEditorAccess.h"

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
