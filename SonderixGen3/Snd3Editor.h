#pragma once
// The product's editor layer in one call: the editor factory the engine builds its editor through,
// the module panels, the MIDI map dialog, the file selector the engine and the drop-downs ask for
// files, and the display's size. Both deliverables call it once on the GUI thread after the toolkit
// has started (the standalone host before its first engine shows anything; the plug-in when its
// toolkit starts with windows).

struct snd3EditorHost
{
    // The standalone host: its audio and MIDI device buttons are shown on the chain header.
    bool standalone = false;
};

void snd3RegisterEditor(const snd3EditorHost& host);

// The panels of the modules, one line each: a module GUI joins here when it lands.
void snd3RegisterModulePanels();
