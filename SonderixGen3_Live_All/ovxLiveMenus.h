#pragma once
// Which of the main frame's commands can work in this build and on this machine, so that the
// frame offers only those. A command turns on by itself once what it needs is there: the MIDI
// map dialog once the editor layer registers it, the about box once the engine has an editor,
// the user guide once the data folder holds one and a program opens PDF files. GUI thread.

#include <wx/string.h>

#include <functional>

class Sn_miscNativeAccess;

// The command that opens a file, or empty when no program is registered for its kind.
using ovxOpenCommandLookup = std::function<wxString(const wxString& path)>;
// The toolkit's MIME types manager: the open command registered for PDF files.
wxString ovxPdfOpenCommand(const wxString& path);

// "<data folder>/userguide.pdf"; empty without a data folder.
wxString ovxUserGuidePath(const wxString& dataFolder);
// The command that shows the user guide; empty when there is no guide or nothing opens it.
// "Go to web site" runs the same command: the program never reaches outside the machine.
wxString ovxUserGuideCommand(const wxString& dataFolder, const ovxOpenCommandLookup& openCommand);

struct ovxMenuAvailability
{
    bool midiMap = false;     // "MIDI mapping"
    bool about = false;       // "&About..."
    bool userGuide = false;   // "Userguide" and "Go to web site"
};
ovxMenuAvailability ovxLiveMenuAvailability(Sn_miscNativeAccess* engine, const wxString& dataFolder,
                                            const ovxOpenCommandLookup& openCommand);
