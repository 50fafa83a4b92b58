#include "ovxToneStackNames.h"

#include "ovxEditorAccess.h"
#include "ovxcTonestack.h"

// The rows are the tone-stack primitive's own table: one list of circuits for the DSP and the
// editor.
bool getToneStack(int index, int* id, wxString* name)
{
    if (index < 0 || index >= toneStackCount())
        return false;
    if (id)
        *id = toneStackNames[index].id;
    if (name)
        *name = wxString::FromUTF8(toneStackNames[index].name);
    return true;
}

bool isHostAutomationAllowed()
{
    return isAutomationAvailable();
}

void setHostAutomationAllowed(bool allowed)
{
    setAutomationAvailable(allowed);
}
