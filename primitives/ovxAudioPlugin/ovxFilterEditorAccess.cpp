#include "ovxFilterEditorAccess.h"

#include <wx/window.h>

ovxFilterEditorAccess* ovxFilterEditorAccess::of(wxWindow* window)
{
    // Across from the window's wxObject, whose type information the base library holds: the engine
    // layer links no window library. The upcast itself needs no type information.
    if (window == nullptr)
        return nullptr;
    return dynamic_cast<ovxFilterEditorAccess*>(static_cast<wxObject*>(window));
}
